// SPDX-License-Identifier: MIT
#include <string>

#include "workload.h"

// Walks whichever key list s.lookups points to, so that pointer must be set before the call.
extern "C" void dovintu_op_Lookup_registry(dovintu_bench::Scene& s) {
  dovintu::Metrics& m = *s.registry;
  for (const std::string& key : *s.lookups) dovintu_bench::Keep(++m[key]);
}

extern "C" void dovintu_op_Lookup_map(dovintu_bench::Scene& s) {
  dovintu::CounterMap& m = *s.map;
  // An absent key is inserted with a count of 0, then raised to 1.
  for (const std::string& key : *s.lookups) dovintu_bench::Keep(++m[key]);
}
