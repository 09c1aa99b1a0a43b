// SPDX-License-Identifier: MIT
//
// The guard's canaries: three of the bare map's operations made slower on purpose, each in one
// part of its cost. The guard judges each by the allowance of the operation whose bare side it
// shares and expects it to fail there, in that part, every run, even against the ceiling of its
// allowance's kind: proof that the comparison, any allowance the guard admits and the bare map's
// own code (keys.cpp, clear.cpp, destroy.cpp) still catch a regression of this size.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "workload.h"

// Per entry: the copy of the keys grows its list without reserve.
extern "C" void dovintu_op_CanaryKeys_registry(dovintu_bench::Scene& s) {
  const dovintu_bench::Map& m = *s.map;
  std::vector<std::string> list;
  for (const auto& entry : m) list.push_back(entry.first);
  s.list = std::move(list);
  dovintu_bench::Keep(s.list.data());
}

namespace {
std::mutex canary_mutex;
}  // namespace

// Fixed: the erasure takes a lock, lets it go and takes it again, as a second guard would.
extern "C" void dovintu_op_CanaryClear_registry(dovintu_bench::Scene& s) {
  {
    const std::lock_guard<std::mutex> first(canary_mutex);
  }
  const std::lock_guard<std::mutex> guard(canary_mutex);
  s.map->clear();
}

// Fixed: the destruction takes the lock, as a destructor that locks would.
extern "C" void dovintu_op_CanaryDestroy_registry(dovintu_bench::Scene& s) {
  const std::lock_guard<std::mutex> guard(canary_mutex);
  s.map.reset();
}
