// SPDX-License-Identifier: MIT
//
// The workload's operations timed on the registry, on the bare map and on the peers a user weighs
// against them (peers.h), with the real allocator. Benchmarks are named
// "<operation>/<registry|map|unordered|locked>/<keys>"; each iteration prepares its operation
// untimed and times only the call with a steady clock, and reports one item per call. Run with
// --benchmark_enable_random_interleaving=true to interleave the choices, and with
// --benchmark_out=FILE --benchmark_out_format=json for bench/plots.py, which reads the compiler
// and the processor from the context this adds, and the calls per iteration from "calls".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "peers.h"
#include "workload.h"

namespace {

using dovintu_bench::Operation;
using dovintu_bench::PeerOperation;

template <typename Scene>
void Run(benchmark::State& state, Scene& scene, void (*prepare)(Scene&), void (*side)(Scene&),
         std::size_t calls) {
  // Once untimed: the first call after the scene is made touches memory the process has not
  // used yet, which in a virtual machine can take a hundred milliseconds.
  prepare(scene);
  side(scene);
  for (auto _ : state) {
    prepare(scene);
    const auto start = std::chrono::steady_clock::now();
    side(scene);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(calls));
  state.counters["calls"] = static_cast<double>(calls);  // per iteration, for plots.py
}

const PeerOperation* PeerOf(const Operation& op) {
  for (std::size_t n = 0; n < dovintu_bench::kPeerOperationCount; ++n) {
    if (std::strcmp(dovintu_bench::kPeerOperations[n].name, op.name) == 0) {
      return &dovintu_bench::kPeerOperations[n];
    }
  }
  return nullptr;
}

std::string Compiler() {
#if defined(__clang__)
  std::string version = __clang_version__;
  return "clang " + version.substr(0, version.find(' '));
#elif defined(__GNUC__)
  return std::string("g++ ") + __VERSION__;
#else
  return "an unknown compiler";
#endif
}

// The processor's model as Linux names it; empty elsewhere.
std::string Processor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.compare(0, 10, "model name") == 0 && line.find(':') != std::string::npos) {
      return line.substr(std::min(line.find(':') + 2, line.size()));
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t peers = 0;
  for (std::size_t n = 0; n < dovintu_bench::kOperationCount; ++n) {
    const Operation& op = dovintu_bench::kOperations[n];
    if (op.slower_because != nullptr) continue;  // the guard's canary
    const PeerOperation* peer = PeerOf(op);
    if (peer == nullptr) {
      std::cerr << "metrics_bench: the peers have no side for " << op.name << " (peers.cpp)\n";
      return 1;
    }
    ++peers;
    // Preparing a move copies the whole map for an operation of a few pointer writes, so letting
    // the timed part fill the minimum time would take hours: a fixed count instead, down to 5 at
    // a million keys, whose preparation takes a second.
    const bool move = !op.per_key && std::string(op.what).find("std::move") != std::string::npos;
    for (const std::size_t size : {16, 256, 4096, 65536, 1048576}) {
      const std::size_t calls = op.per_key ? size : 1;
      for (const char* choice : {"registry", "map", "unordered", "locked"}) {
        const std::string name = std::string(op.name) + "/" + choice + "/" + std::to_string(size);
        benchmark::internal::Benchmark* b = nullptr;
        if (std::strcmp(choice, "registry") == 0 || std::strcmp(choice, "map") == 0) {
          const dovintu_bench::Step side = choice[0] == 'r' ? op.registry : op.map;
          b = benchmark::RegisterBenchmark(
              name.c_str(), [&op, side, size, calls](benchmark::State& s) {
                dovintu_bench::Scene scene(dovintu_bench::FixtureOf(size));
                Run(s, scene, op.prepare, side, calls);
              });
        } else {
          const dovintu_bench::PeerStep side = choice[0] == 'u' ? peer->unordered : peer->locked;
          b = benchmark::RegisterBenchmark(
              name.c_str(), [peer, side, size, calls](benchmark::State& s) {
                dovintu_bench::PeerScene scene(dovintu_bench::FixtureOf(size));
                Run(s, scene, peer->prepare, side, calls);
              });
        }
        b->UseManualTime();
        // The fastest repetition, for plots.py: a run is only ever slowed by what else the
        // machine does.
        b->ComputeStatistics("min", [](const std::vector<double>& v) {
          return *std::min_element(v.begin(), v.end());
        });
        if (move) {
          b->Iterations(static_cast<benchmark::IterationCount>(
              std::max<std::size_t>(5, (std::size_t{1} << 20) / size)));
        }
      }
    }
  }
  if (peers != dovintu_bench::kPeerOperationCount) {
    std::cerr << "metrics_bench: peers.cpp has a side for an operation the workload lacks\n";
    return 1;
  }
  benchmark::AddCustomContext("compiler", Compiler());
  const std::string processor = Processor();
  if (!processor.empty()) benchmark::AddCustomContext("processor", processor);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A filter that matches nothing runs nothing, and Google Benchmark 1.7 still exits 0.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran == 0 ? 1 : 0;
}
