// SPDX-License-Identifier: MIT
#include "workload.h"

// Leaves s.map without a map, so one must be emplaced before it is dereferenced again.
extern "C" void dovintu_op_Destroy_map(dovintu_bench::Scene& s) { s.map.reset(); }
