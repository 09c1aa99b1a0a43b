// SPDX-License-Identifier: MIT
//
// The workload's operations timed on the registry and on the bare map, with the real allocator.
// Benchmarks are named "<operation>/<registry|map>/<keys>"; each iteration prepares its
// operation untimed and times only the call with a steady clock, and reports one item per call.
// Run with --benchmark_enable_random_interleaving=true to interleave the two sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "workload.h"

namespace {

using dovintu_bench::Operation;

void Run(benchmark::State& state, const Operation& op, dovintu_bench::Step side, std::size_t size) {
  dovintu_bench::Scene scene(dovintu_bench::FixtureOf(size));
  for (auto _ : state) {
    op.prepare(scene);
    const auto start = std::chrono::steady_clock::now();
    side(scene);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const std::size_t calls = op.per_key ? size : 1;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(calls));
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t n = 0; n < dovintu_bench::kOperationCount; ++n) {
    const Operation& op = dovintu_bench::kOperations[n];
    if (op.slower_because != nullptr) continue;  // the guard's canary
    for (const std::size_t size : {16, 1000, 65536}) {
      for (const bool registry : {true, false}) {
        const std::string name =
            std::string(op.name) + (registry ? "/registry/" : "/map/") + std::to_string(size);
        const dovintu_bench::Step side = registry ? op.registry : op.map;
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
            name.c_str(), [&op, side, size](benchmark::State& s) { Run(s, op, side, size); });
        b->UseManualTime();
        // Preparing a move copies the whole map for an operation of a few pointer writes, so
        // letting the timed part fill the minimum time would take hours: a fixed count instead.
        if (!op.per_key && std::string(op.what).find("std::move") != std::string::npos) {
          b->Iterations(static_cast<benchmark::IterationCount>(
              std::max<std::size_t>(20, (std::size_t{1} << 20) / size)));
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A filter that matches nothing runs nothing, and Google Benchmark 1.7 still exits 0.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran == 0 ? 1 : 0;
}
