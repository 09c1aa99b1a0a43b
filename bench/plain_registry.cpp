// SPDX-License-Identifier: MIT
//
// The yardstick's out-of-line members, as the registry's are out of line in metrics.cpp.
#include "plain_registry.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dovintu_bench {

PlainRegistry::PlainRegistry() = default;

PlainRegistry::PlainRegistry(dovintu::CounterMap seed) : map_(std::move(seed)) {}

void PlainRegistry::clear() {
  const std::lock_guard<std::mutex> guard(mutex_);
  map_.clear();
}

std::vector<std::string> PlainRegistry::keys() {
  std::vector<std::string> list;
  list.reserve(map_.size());
  for (const auto& entry : map_) list.push_back(entry.first);
  return list;
}

}  // namespace dovintu_bench
