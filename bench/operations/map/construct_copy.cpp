// SPDX-License-Identifier: MIT
#include "workload.h"

// The seed is passed as an lvalue, so it is copied and the fixture keeps its entries.
extern "C" void dovintu_op_ConstructCopy_map(dovintu_bench::Scene& s) {
  s.map.emplace(s.fixture.seed);
}
