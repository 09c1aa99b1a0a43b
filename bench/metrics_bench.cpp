// SPDX-License-Identifier: MIT
//
// The registry against the plain std::map it wraps (its yardstick, and the bare map), case by case,
// on the same keys in one binary. Benchmarks are named "<Case>/<Metrics|PlainRegistry|BareMap>/
// <keys>"; each iteration prepares its case untimed and times only the operation with a steady
// clock, and reports one item per operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "workload.h"

namespace {

using dovintu_bench::CaseInfo;
using dovintu_bench::FixtureOf;
using dovintu_bench::Workload;

template <typename Registry>
void Run(benchmark::State& state, dovintu_bench::Case id, std::size_t size) {
  Workload<Registry> workload(id, FixtureOf(size));
  for (auto _ : state) {
    workload.Prepare();
    const auto start = std::chrono::steady_clock::now();
    workload.Run();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(workload.operations()));
}

template <typename Registry>
void Register(const CaseInfo& c, const char* registry, std::size_t size) {
  const std::string name = std::string(c.name) + "/" + registry + "/" + std::to_string(size);
  const dovintu_bench::Case id = c.id;
  benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(
      name.c_str(), [id, size](benchmark::State& state) { Run<Registry>(state, id, size); });
  benchmark->UseManualTime();
  // Their preparation copies the whole map for an operation of a few pointer writes, so letting
  // the timed part fill the minimum time would take hours: a fixed count instead.
  if (id == dovintu_bench::Case::kSetFromRvalue || id == dovintu_bench::Case::kConstructMove) {
    benchmark->Iterations(static_cast<benchmark::IterationCount>(
        std::max<std::size_t>(20, (std::size_t{1} << 20) / size)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const CaseInfo& c : dovintu_bench::kCases) {
    for (const std::size_t size : {16, 1000, 65536}) {
      Register<dovintu_bench::BareMap>(c, "BareMap", size);
      Register<dovintu::Metrics>(c, "Metrics", size);
      Register<dovintu_bench::PlainRegistry>(c, "PlainRegistry", size);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A filter that matches nothing runs nothing, and Google Benchmark 1.7 still exits 0.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran == 0 ? 1 : 0;
}
