// SPDX-License-Identifier: MIT
#include <utility>

#include "workload.h"

// Uses up s.source, which must be filled again before the next call.
extern "C" void dovintu_op_ConstructMove_map(dovintu_bench::Scene& s) {
  s.map.emplace(std::move(s.source));
}
