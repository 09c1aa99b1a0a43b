// SPDX-License-Identifier: MIT
#include <string>
#include <utility>
#include <vector>

#include "workload.h"

extern "C" void dovintu_op_Keys_map(dovintu_bench::Scene& s) {
  const dovintu_bench::Map& m = *s.map;
  std::vector<std::string> list;
  // With 1000 entries this makes one allocation, and push_back never has to regrow the list.
  list.reserve(m.size());
  for (const auto& entry : m) list.push_back(entry.first);
  // Hands over the buffer without copying the strings again.
  s.list = std::move(list);
  dovintu_bench::Keep(s.list.data());
}
