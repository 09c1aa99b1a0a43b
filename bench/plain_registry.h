// SPDX-License-Identifier: MIT
//
// The yardstick of the performance guard and the benchmark: a plain std::map doing exactly the
// work the registry's contract asks for, and nothing more. It is shaped like dovintu::Metrics (a
// mutex, then the map; `operator[]` and `set` inline here, the constructors, `clear` and `keys`
// out of line in plain_registry.cpp, compiled with the library's flags), so that both are built
// by the same compiler decisions and a difference in cost is a difference in what the registry
// does: a second search, a lock where none belongs, a list grown without reserve.
#ifndef DOVINTU_BENCH_PLAIN_REGISTRY_H_
#define DOVINTU_BENCH_PLAIN_REGISTRY_H_

#include <dovintu/metrics.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dovintu_bench {

class PlainRegistry {
 public:
  PlainRegistry();
  explicit PlainRegistry(dovintu::CounterMap seed);  // one copy of an lvalue; the map built by move
  PlainRegistry(const PlainRegistry&) = delete;
  PlainRegistry& operator=(const PlainRegistry&) = delete;

  std::uint32_t& operator[](const std::string& key) { return map_[key]; }  // one search
  void set(dovintu::CounterMap map) { map_.swap(map); }  // copy first, then a swap
  void clear();                                          // under the lock
  std::vector<std::string> keys();                       // one reserve, one copy per key

 private:
  std::mutex mutex_;
  dovintu::CounterMap map_;
};

}  // namespace dovintu_bench

#endif  // DOVINTU_BENCH_PLAIN_REGISTRY_H_
