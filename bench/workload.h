// What both the benchmarks and the instruction counts run on: the same keys, made from a fixed
// seed, and the plain map spelled like the registry. Both programs work in this namespace.
#ifndef DOVINTU_BENCH_WORKLOAD_H_
#define DOVINTU_BENCH_WORKLOAD_H_

#include <dovintu/metrics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dovintu_bench {

using dovintu::CounterMap;
using dovintu::Metrics;
using PlainMap = std::map<std::string, std::uint32_t>;

// `count` distinct dotted names of 10 to 40 bytes, such as "cache.eu-west.hits.482913".
inline std::vector<std::string> MakeKeys(std::size_t count, std::uint32_t seed) {
  static const char* const kWords[] = {
      "http",     "rpc",    "cache",   "db",   "queue",  "auth",  "eu-west",  "us-east",
      "requests", "errors", "latency", "hits", "misses", "bytes", "timeouts", "retries"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> word(0, sizeof kWords / sizeof *kWords - 1);
  std::uniform_int_distribution<std::size_t> length(10, 40);
  std::vector<std::string> keys;
  keys.reserve(count);
  CounterMap seen;
  while (keys.size() < count) {
    const std::size_t target = length(random);
    // A unique suffix keeps every key distinct; words fill the rest.
    const std::string suffix = "." + std::to_string(random() % 1000000000u);
    std::string key = kWords[word(random)];
    while (key.size() + suffix.size() + 1 < target) key += std::string(".") + kWords[word(random)];
    key += suffix;
    key.resize(std::min(std::max(key.size(), std::size_t{10}), std::size_t{40}), 'x');
    if (seen.emplace(key, 0).second) keys.push_back(std::move(key));
  }
  return keys;
}

// Keys, seed maps and shuffled orders per size, built once and shared by every case.
struct Fixture {
  std::vector<std::string> shuffled;  // the same keys in random order
  std::vector<std::string> misses;    // not in the registry
  CounterMap seed;
};

inline const Fixture& FixtureOf(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  std::unique_ptr<Fixture>& fixture = cache[size];
  if (!fixture) {
    fixture.reset(new Fixture);
    std::vector<std::string> all = MakeKeys(size + std::max<std::size_t>(size / 4, 4), 42);
    fixture->misses.assign(all.begin() + static_cast<std::ptrdiff_t>(size), all.end());
    all.resize(size);
    for (std::size_t i = 0; i < all.size(); ++i)
      fixture->seed[all[i]] = static_cast<std::uint32_t>(i);
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    fixture->shuffled = std::move(all);
  }
  return *fixture;
}

// The plain map doing the same work under the registry's spelling: set from an lvalue is
// copy-assignment, from an rvalue move-assignment, and keys is the same reserve-and-copy loop.
class PlainRegistry {
 public:
  PlainRegistry() = default;
  explicit PlainRegistry(const PlainMap& map) : map_(map) {}
  std::uint32_t& operator[](const std::string& key) { return map_[key]; }
  void set(const PlainMap& map) { map_ = map; }
  void set(PlainMap&& map) { map_ = std::move(map); }
  void clear() { map_.clear(); }
  std::vector<std::string> keys() {
    std::vector<std::string> list;
    list.reserve(map_.size());
    for (const auto& entry : map_) list.push_back(entry.first);
    return list;
  }

 private:
  PlainMap map_;
};

}  // namespace dovintu_bench

#endif  // DOVINTU_BENCH_WORKLOAD_H_
