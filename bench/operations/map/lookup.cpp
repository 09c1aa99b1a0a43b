// SPDX-License-Identifier: MIT
#include <string>

#include "workload.h"

extern "C" void dovintu_op_Lookup_map(dovintu_bench::Scene& s) {
  dovintu_bench::Map& m = *s.map;
  // An absent key costs an insert on top of the search, so the choice of s.lookups decides what is
  // measured.
  for (const std::string& key : *s.lookups) dovintu_bench::Keep(++m[key]);
}
