// SPDX-License-Identifier: MIT
#include <utility>

#include "workload.h"

// The target's old entries are freed within this call, so their number counts towards its cost.
extern "C" void dovintu_op_SetMove_map(dovintu_bench::Scene& s) { *s.map = std::move(s.source); }
