// SPDX-License-Identifier: MIT
#include <utility>

#include "registry.h"

extern "C" void dovintu_op_ConstructMove_registry(dovintu_bench::Scene& s) {
  // Builds the registry where it will live, since its mutex rules out moving a finished one in.
  s.registry->value.emplace(std::move(s.source));
}
