// SPDX-License-Identifier: MIT
//
// The guard's canary: the bare map's copy of the keys, made slower by growing the list without
// reserve. The guard judges it by the allowance of `keys` and expects it to fail there and
// nowhere else, every run: proof that the comparison, the allowance and the reserve in the bare
// map's copy (keys.cpp) still catch a regression of this size.
#include <string>
#include <vector>

#include "workload.h"

extern "C" void dovintu_op_Canary_registry(dovintu_bench::Scene& s) {
  const dovintu::CounterMap& m = *s.map;
  std::vector<std::string> list;
  for (const auto& entry : m) list.push_back(entry.first);
  s.list = std::move(list);
  dovintu_bench::Keep(s.list.data());
}
