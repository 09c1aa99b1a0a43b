// SPDX-License-Identifier: MIT
#include <string>

#include "registry.h"

extern "C" void dovintu_op_Lookup_registry(dovintu_bench::Scene& s) {
  // Dereferenced once, outside the loop, so that the work per key is the lookup and the increment.
  dovintu::Metrics& m = *s.registry->value;
  for (const std::string& key : *s.lookups) dovintu_bench::Keep(++m[key]);
}
