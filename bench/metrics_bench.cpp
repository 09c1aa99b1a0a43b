// The registry against the plain std::map it wraps, case by case, on the same keys in the same
// binary. Each benchmark is a template over the two; `Metrics` and `PlainMap` in a name tell them
// apart. Keys are dotted names of 10 to 40 bytes, made from a fixed seed.
//
// Cases that must restore state between measurements (misses, construction, set, clear) time
// only the operation itself with a steady clock. Every case reports items_per_second, one item
// per operation, so that batched and single operations compare alike.
#include <benchmark/benchmark.h>
#include <dovintu/metrics.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;
using PlainMap = std::map<std::string, std::uint32_t>;
using Clock = std::chrono::steady_clock;

// `count` distinct dotted names of 10 to 40 bytes, such as "cache.eu-west.hits.0x3f2a".
std::vector<std::string> MakeKeys(std::size_t count, std::uint32_t seed) {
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
  std::vector<std::string> keys;      // in the registry
  std::vector<std::string> shuffled;  // the same keys in random order
  std::vector<std::string> misses;    // not in the registry
  CounterMap seed;
};

const Fixture& FixtureOf(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  std::unique_ptr<Fixture>& fixture = cache[size];
  if (!fixture) {
    fixture.reset(new Fixture);
    std::vector<std::string> all = MakeKeys(size + std::max<std::size_t>(size / 4, 4), 42);
    fixture->misses.assign(all.begin() + static_cast<std::ptrdiff_t>(size), all.end());
    all.resize(size);
    fixture->keys = all;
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

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t Size(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// operator[] on keys already present, in random order.
template <typename Registry>
void LookupHit(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  Registry registry(fixture.seed);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(++registry[fixture.shuffled[next]]);
    if (++next == fixture.shuffled.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// operator[] on keys not yet present, each creating an entry. A batch of misses (a quarter of the
// size, at least 4) runs on a registry of the given size, which is then rebuilt untimed. Both
// registries are rebuilt the same way, so the allocator hands both the same memory layout.
template <typename Registry>
void LookupMiss(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  std::unique_ptr<Registry> registry(new Registry(fixture.seed));
  const std::vector<std::string>& misses = fixture.misses;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const std::string& key : misses) benchmark::DoNotOptimize(++(*registry)[key]);
    state.SetIterationTime(Seconds(start));
    registry.reset();
    registry.reset(new Registry(fixture.seed));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(misses.size()));
}

template <typename Registry>
void Keys(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  Registry registry(fixture.seed);
  for (auto _ : state) {
    std::vector<std::string> list = registry.keys();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Construction from a caller's map; destruction is not timed.
template <typename Registry>
void ConstructFromMap(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Registry> registry(new Registry(fixture.seed));
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(registry.get());
  }
  state.SetItemsProcessed(state.iterations());
}

// set from a caller's map, replacing a registry of the same size; the plain map's counterpart is
// copy-assignment.
template <typename Registry>
void SetFromLvalue(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  Registry registry(fixture.seed);
  for (auto _ : state) {
    registry.set(fixture.seed);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// set from an rvalue map into an empty registry: the map's nodes move in, whatever its size.
template <typename Registry>
void SetFromRvalueMap(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  Registry registry;
  for (auto _ : state) {
    CounterMap map = fixture.seed;
    registry.clear();
    const Clock::time_point start = Clock::now();
    registry.set(std::move(map));
    state.SetIterationTime(Seconds(start));
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename Registry>
void Clear(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(Size(state));
  std::unique_ptr<Registry> registry;
  for (auto _ : state) {
    registry.reset();
    registry.reset(new Registry(fixture.seed));
    const Clock::time_point start = Clock::now();
    registry->clear();
    state.SetIterationTime(Seconds(start));
  }
  state.SetItemsProcessed(state.iterations());
}

const int kSizes[] = {16, 1000, 65536, 1000000};

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const int size : kSizes) benchmark->Arg(size);
}

// Lookup hits also run at the sizes between, for the cost-against-size plot.
void DenseSizes(benchmark::internal::Benchmark* benchmark) {
  for (const int size : {16, 64, 256, 1000, 4096, 16384, 65536, 262144, 1000000}) {
    benchmark->Arg(size);
  }
}

// Each timed set from an rvalue costs a linear untimed copy and clear, so its iterations are
// fixed per size rather than grown until the timed part fills the minimum time.
template <typename Registry>
void RegisterSetFromRvalue(const char* name) {
  for (const int size : kSizes) {
    benchmark::RegisterBenchmark(name, SetFromRvalueMap<Registry>)
        ->Arg(size)
        ->UseManualTime()
        ->Iterations(std::max(10, (1 << 21) / size));
  }
}

const bool kRegistered = [] {
  RegisterSetFromRvalue<Metrics>("SetFromRvalueMap<Metrics>");
  RegisterSetFromRvalue<PlainRegistry>("SetFromRvalueMap<PlainRegistry>");
  return true;
}();

}  // namespace

BENCHMARK_TEMPLATE(LookupHit, Metrics)->Apply(DenseSizes);
BENCHMARK_TEMPLATE(LookupHit, PlainRegistry)->Apply(DenseSizes);
BENCHMARK_TEMPLATE(LookupMiss, Metrics)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(LookupMiss, PlainRegistry)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(Keys, Metrics)->Apply(Sizes);
BENCHMARK_TEMPLATE(Keys, PlainRegistry)->Apply(Sizes);
BENCHMARK_TEMPLATE(ConstructFromMap, Metrics)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(ConstructFromMap, PlainRegistry)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(SetFromLvalue, Metrics)->Apply(Sizes);
BENCHMARK_TEMPLATE(SetFromLvalue, PlainRegistry)->Apply(Sizes);
BENCHMARK_TEMPLATE(Clear, Metrics)->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(Clear, PlainRegistry)->Apply(Sizes)->UseManualTime();

BENCHMARK_MAIN();
