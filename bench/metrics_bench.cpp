// The registry against the plain std::map it wraps, case by case, on the same keys in the same
// binary. Each benchmark is a template over the two; `Metrics` and `PlainRegistry` in a name tell
// them apart.
//
// Cases that must restore state between measurements (misses, construction, set, clear) time
// only the operation itself with a steady clock. Every case reports items_per_second, one item
// per operation, so that batched and single operations compare alike.
#include <benchmark/benchmark.h>
#include <dovintu/metrics.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workload.h"

namespace {

using namespace dovintu_bench;  // the shared workload
using Clock = std::chrono::steady_clock;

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
