// SPDX-License-Identifier: MIT
#include "registry.h"

extern "C" void dovintu_op_Keys_registry(dovintu_bench::Scene& s) {
  // The returned list is move-assigned, so storing it copies no string.
  s.list = s.registry->value->keys();
  dovintu_bench::Keep(s.list.data());
}
