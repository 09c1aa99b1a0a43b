// SPDX-License-Identifier: MIT
#include "registry.h"

extern "C" void dovintu_op_ConstructCopy_registry(dovintu_bench::Scene& s) {
  // Forwards the seed as an lvalue, so the registry is built from a copy.
  s.registry->value.emplace(s.fixture.seed);
}
