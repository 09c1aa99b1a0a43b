// SPDX-License-Identifier: MIT
//
// The cases that the benchmark times and the performance guard counts, written once: each runs
// the same work on the registry and on its yardstick, the plain std::map doing what the contract
// asks (`PlainRegistry`), on the same keys. The guard also counts them on `BareMap`, the map used
// directly, to show what the contract itself costs.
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

#include "plain_registry.h"

namespace dovintu_bench {

using dovintu::CounterMap;
using dovintu::Metrics;

// Keeps the optimiser from dropping a computation whose result is otherwise unused.
template <typename T>
inline void Keep(T&& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// `size` keys in a shuffled order, a quarter as many (at least 4) that are not among them, and the
// seed map of the keys: dotted names of 10 to 40 bytes such as "cache.eu-west.hits.482913", made
// from a fixed seed so that every run and every program sees the same ones.
struct Fixture {
  std::vector<std::string> shuffled;
  std::vector<std::string> misses;
  CounterMap seed;
};

inline const Fixture& FixtureOf(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  std::unique_ptr<Fixture>& fixture = cache[size];
  if (fixture) return *fixture;
  static const char* const kWords[] = {
      "http",     "rpc",    "cache",   "db",   "queue",  "auth",  "eu-west",  "us-east",
      "requests", "errors", "latency", "hits", "misses", "bytes", "timeouts", "retries"};
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> word(0, sizeof kWords / sizeof *kWords - 1);
  std::uniform_int_distribution<std::size_t> length(10, 40);
  std::vector<std::string> keys;
  CounterMap seen;
  while (keys.size() < size + std::max<std::size_t>(size / 4, 4)) {
    const std::size_t target = length(random);
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + std::string at -O3.
    std::string suffix(1, '.');
    suffix += std::to_string(random() % 1000000000u);  // keeps the keys distinct
    std::string key = kWords[word(random)];
    while (key.size() + suffix.size() + 1 < target) {
      key += '.';
      key += kWords[word(random)];
    }
    key += suffix;
    key.resize(std::min(std::max(key.size(), std::size_t{10}), std::size_t{40}), 'x');
    if (seen.emplace(key, 0).second) keys.push_back(std::move(key));
  }
  fixture.reset(new Fixture);
  fixture->misses.assign(keys.begin() + static_cast<std::ptrdiff_t>(size), keys.end());
  keys.resize(size);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    fixture->seed[keys[i]] = static_cast<std::uint32_t>(i);
  }
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  fixture->shuffled = std::move(keys);
  return *fixture;
}

// A std::map used the way a caller without the registry's guarantees would: `m[key]`,
// `m = seed` (which reuses the target's nodes and can leave it half replaced on failure),
// `m = std::move(x)`, `CounterMap(seed)`, `m.clear()` without a lock, a reserved copy of the keys.
class BareMap {
 public:
  BareMap() = default;
  explicit BareMap(const CounterMap& seed) : map_(seed) {}
  explicit BareMap(CounterMap&& seed) : map_(std::move(seed)) {}

  std::uint32_t& operator[](const std::string& key) { return map_[key]; }
  void set(const CounterMap& map) { map_ = map; }
  void set(CounterMap&& map) { map_ = std::move(map); }
  void clear() { map_.clear(); }
  std::vector<std::string> keys() const {
    std::vector<std::string> list;
    list.reserve(map_.size());
    for (const auto& entry : map_) list.push_back(entry.first);
    return list;
  }

 private:
  CounterMap map_;
};

enum class Case {
  kLookupHit,      // operator[] on every key present, in random order
  kLookupInsert,   // operator[] on keys not yet present, each creating an entry
  kKeys,           // keys
  kConstruct,      // construction from a caller's map (an lvalue)
  kConstructMove,  // construction from an rvalue map
  kSetFromLvalue,  // set from a caller's map over a registry of the same size
  kSetFromRvalue,  // set from an rvalue map into an empty registry
  kClear,          // clear
};

struct CaseInfo {
  Case id;
  const char* name;
};

constexpr CaseInfo kCases[] = {
    {Case::kLookupHit, "LookupHit"},
    {Case::kLookupInsert, "LookupInsert"},
    {Case::kKeys, "Keys"},
    {Case::kConstruct, "Construct"},
    {Case::kConstructMove, "ConstructMove"},
    {Case::kSetFromLvalue, "SetFromLvalue"},
    {Case::kSetFromRvalue, "SetFromRvalue"},
    {Case::kClear, "Clear"},
};

// One case on one registry type: Prepare() sets up what the next Run() needs, unmeasured; Run()
// is the measured operation, `operations()` operations in all.
template <typename Registry>
class Workload {
 public:
  Workload(Case id, const Fixture& fixture) : id_(id), fixture_(fixture) {}

  std::size_t operations() const {
    switch (id_) {
      case Case::kLookupHit:
        return fixture_.shuffled.size();
      case Case::kLookupInsert:
        return fixture_.misses.size();
      default:
        return 1;
    }
  }

  void Prepare() {
    switch (id_) {
      case Case::kLookupHit:
      case Case::kKeys:
      case Case::kSetFromLvalue:
        if (!registry_) Fresh();
        break;
      case Case::kLookupInsert:
      case Case::kClear:
        Fresh();
        break;
      case Case::kConstruct:
        registry_.reset();
        break;
      case Case::kConstructMove:
        registry_.reset();
        map_ = fixture_.seed;
        break;
      case Case::kSetFromRvalue:
        registry_.reset();
        registry_.reset(new Registry());
        map_ = fixture_.seed;
        break;
    }
  }

  void Run() {
    switch (id_) {
      case Case::kLookupHit:
        for (const std::string& key : fixture_.shuffled) Keep(++(*registry_)[key]);
        break;
      case Case::kLookupInsert:
        for (const std::string& key : fixture_.misses) Keep(++(*registry_)[key]);
        break;
      case Case::kKeys:
        list_ = registry_->keys();
        Keep(list_.data());
        break;
      case Case::kConstruct:
        registry_.reset(new Registry(fixture_.seed));
        break;
      case Case::kConstructMove:
        registry_.reset(new Registry(std::move(map_)));
        break;
      case Case::kSetFromLvalue:
        registry_->set(fixture_.seed);
        break;
      case Case::kSetFromRvalue:
        registry_->set(std::move(map_));
        break;
      case Case::kClear:
        registry_->clear();
        break;
    }
  }

 private:
  void Fresh() {
    registry_.reset();  // the old one goes first, so both registries get the same heap
    registry_.reset(new Registry(fixture_.seed));
  }

  Case id_;
  const Fixture& fixture_;
  std::unique_ptr<Registry> registry_;
  CounterMap map_;
  std::vector<std::string> list_;
};

}  // namespace dovintu_bench

#endif  // DOVINTU_BENCH_WORKLOAD_H_
