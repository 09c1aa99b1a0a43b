// SPDX-License-Identifier: MIT
#include <utility>

#include "registry.h"

extern "C" void dovintu_op_SetMove_registry(dovintu_bench::Scene& s) {
  // The move spares a copy into set's by-value parameter, but s.source must be refilled before
  // another call.
  s.registry->value->set(std::move(s.source));
}
