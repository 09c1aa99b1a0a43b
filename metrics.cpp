// SPDX-License-Identifier: MIT
//
// The registry's out-of-line members: the constructors, `clear` and `keys`.
#include "metrics.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dovintu {

Metrics::Metrics() = default;

Metrics::Metrics(CounterMap seed) : counters(std::move(seed)) {}

void Metrics::clear() {
  const std::lock_guard<std::mutex> guard(mtx);
  counters.clear();
}

std::vector<std::string> Metrics::keys() {
  std::vector<std::string> list;
  list.reserve(counters.size());
  for (const auto& entry : counters) {
    list.push_back(entry.first);
  }
  return list;
}

}  // namespace dovintu
