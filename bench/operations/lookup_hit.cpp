// SPDX-License-Identifier: MIT
#include "workload.h"

extern "C" void dovintu_op_LookupHit_registry(dovintu_bench::Scene& s) {
  dovintu::Metrics& m = *s.registry;
  // The keys come from the fixture rather than s.lookups, so only s.registry has to be prepared.
  for (const std::string& key : s.fixture.hits) dovintu_bench::Keep(++m[key]);
}

extern "C" void dovintu_op_LookupHit_map(dovintu_bench::Scene& s) {
  dovintu::CounterMap& m = *s.map;
  // Each run raises the stored counts: a key at 4 leaves the loop at 5.
  for (const std::string& key : s.fixture.hits) dovintu_bench::Keep(++m[key]);
}
