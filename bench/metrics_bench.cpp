// SPDX-License-Identifier: MIT
//
// The workload's operations timed on the registry, on the bare map and on the peers a user weighs
// against them (peers.h), with the C library's allocator; and counting from several threads in
// the two ways the README gives. A benchmark, "<operation>/<keys>/<choice>" (registry, map,
// unordered, locked) or "Threads/<threads>/<way>" (merged, shared), times that one choice and
// reports its fastest iteration as the counter "<choice>_ns" and the calls an iteration times as
// "calls", for bench/plots.py.
//
// The same work must take the same time on every choice. Where two choices do the same work they
// allocate and free the same sizes in the same order, so in a process of its own each starts
// from the same heap: run each benchmark alone (--benchmark_filter='^NAME$'), as
// bench/performance_doc.sh does, and the choices in turn, so that a while in which the machine
// is slower slows them alike. Each call makes only the side it times (Sides, Peer) and frees it
// all; the C library keeps what is freed (no free in a timed part gives pages back, nor does a
// later call fault them in again). Each call's preparation is untimed.
//
// bench/plots.py reads --benchmark_out=FILE --benchmark_out_format=json, with the compiler, the
// processor and the CPUs the run could use from the context this adds.
#include <benchmark/benchmark.h>
#include <dovintu/metrics.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "peers.h"
#include "workload.h"

namespace {

using dovintu_bench::Operation;
using dovintu_bench::PeerOperation;

const std::size_t kSizes[] = {16, 128, 1024, 4096, 16384};
// A lookup is timed on this many keys at most, drawn from the fixture's shuffled ones: enough to
// walk every level of the tree, few enough that a repetition of the largest map stays short.
const std::size_t kMostLookups = 4096;
const int kThreadCounts[] = {1, 2, 4, 8};
const std::size_t kEvents = std::size_t{1} << 20;  // counted in all, whatever the threads
const std::size_t kEventKeys = 256;                // the keys they are counted under

// Iterations of a run: many for a small map, whose call takes nanoseconds, and at least eleven,
// each a whole preparation and call.
benchmark::IterationCount IterationsFor(std::size_t size) {
  return static_cast<benchmark::IterationCount>(
      std::min<std::size_t>(4096, std::max<std::size_t>(11, (std::size_t{1} << 17) / size)));
}

// Runs one choice's call as often as `state` iterates, after an untimed one that grows the heap
// to what the call needs (a later call reuses those pages: none is given back), and reports its
// fastest iteration as the counter "<choice>_ns", which bench/plots.py reads: every iteration
// starts from the same heap, and what else the machine runs only ever adds to one.
void Repeat(benchmark::State& state, const char* choice, const std::function<double()>& once) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  once();
  for (auto _ : state) {
    times.push_back(once());
    state.SetIterationTime(times.back());
  }
  state.counters[std::string(choice) + "_ns"] = 1e9 * *std::min_element(times.begin(), times.end());
}

// Makes the scene of one call, times the operation on it and lets everything go again; returns the
// seconds the operation took.
template <typename Scene, typename Made>
double Once(const dovintu_bench::Fixture& fixture, Made made, void (*prepare)(Scene&),
            void (*side)(Scene&), const std::vector<std::string>* lookups) {
  Scene scene(fixture, made);
  prepare(scene);
  if (scene.lookups != nullptr) scene.lookups = lookups;
  const auto start = std::chrono::steady_clock::now();
  side(scene);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPUs this process may run on, in order.
std::vector<int> Cpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
  }
  return cpus;
}

std::string CpuList() {
  std::string list;
  for (const int cpu : Cpus()) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  return list;
}

// Counts kEvents events over kEventKeys keys from `threads` threads, thread n on the n-th CPU
// this process may use (round the list again where there are fewer): each thread in a registry
// of its own, merged through keys() and operator[] once all are joined (`merged`), or all in one
// registry under a mutex of the caller's. Times from the threads' start to the last count merged,
// and ends the program unless every key holds what was counted under it.
double CountFromThreads(bool merged, int threads) {
  const std::vector<std::string>& keys = dovintu_bench::FixtureOf(kEventKeys).hits;
  const std::vector<int> cpus = Cpus();
  const std::size_t each = kEvents / static_cast<std::size_t>(threads);
  std::vector<dovintu::Metrics> own(merged ? static_cast<std::size_t>(threads) : 0);
  dovintu::Metrics total;
  std::mutex lock;
  std::atomic<bool> go(false);
  std::vector<std::thread> counting;
  for (int t = 0; t < threads; ++t) {
    counting.emplace_back([&, t] {
      if (!cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpus[static_cast<std::size_t>(t) % cpus.size()], &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
      }
      while (!go) std::this_thread::yield();
      const std::size_t first = static_cast<std::size_t>(t) * 37;  // each thread its own order
      if (merged) {
        dovintu::Metrics& mine = own[static_cast<std::size_t>(t)];
        for (std::size_t n = 0; n < each; ++n) ++mine[keys[(first + n) % keys.size()]];
      } else {
        for (std::size_t n = 0; n < each; ++n) {
          const std::lock_guard<std::mutex> hold(lock);
          ++total[keys[(first + n) % keys.size()]];
        }
      }
    });
  }
  const auto start = std::chrono::steady_clock::now();
  go = true;
  for (std::thread& thread : counting) thread.join();
  for (dovintu::Metrics& registry : own) {
    for (const std::string& key : registry.keys()) total[key] += registry[key];
  }
  const auto stop = std::chrono::steady_clock::now();
  const std::uint32_t want = static_cast<std::uint32_t>(each * threads / keys.size());
  for (const std::string& key : keys) {
    if (total[key] != want) {
      // At once: threads that race on one map may corrupt it, and a later run never finish.
      std::cerr << "metrics_bench: " << threads << " threads, " << (merged ? "merged" : "shared")
                << ": " << key << " counted " << total[key] << " times, not " << want << '\n';
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(stop - start).count();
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

// Registers "<operation>/<keys>/<choice>" for each size and choice.
void Register(const Operation& op, const PeerOperation& peer) {
  using dovintu_bench::Peer;
  using dovintu_bench::PeerScene;
  using dovintu_bench::Scene;
  using dovintu_bench::Sides;
  for (const std::size_t size : kSizes) {
    const std::size_t calls = op.per_key ? std::min(size, kMostLookups) : 1;
    const std::function<double(const dovintu_bench::Fixture&, const std::vector<std::string>*)>
        sides[] = {
            [&op](const dovintu_bench::Fixture& f, const std::vector<std::string>* lookups) {
              return Once<Scene>(f, Sides::kRegistry, op.prepare, op.registry, lookups);
            },
            [&op](const dovintu_bench::Fixture& f, const std::vector<std::string>* lookups) {
              return Once<Scene>(f, Sides::kMap, op.prepare, op.map, lookups);
            },
            [&peer](const dovintu_bench::Fixture& f, const std::vector<std::string>* lookups) {
              return Once<PeerScene>(f, Peer::kUnordered, peer.prepare, peer.unordered, lookups);
            },
            [&peer](const dovintu_bench::Fixture& f, const std::vector<std::string>* lookups) {
              return Once<PeerScene>(f, Peer::kLocked, peer.prepare, peer.locked, lookups);
            }};
    const char* const choices[] = {"registry", "map", "unordered", "locked"};
    for (std::size_t c = 0; c < 4; ++c) {
      const std::string name = std::string(op.name) + "/" + std::to_string(size) + "/" + choices[c];
      benchmark::RegisterBenchmark(
          name.c_str(),
          [&op, size, calls, choice = choices[c], side = sides[c]](benchmark::State& state) {
            // Made here, untimed, so that a process that runs one benchmark makes one fixture.
            const dovintu_bench::Fixture& f = dovintu_bench::FixtureOf(size);
            if (std::string(choice) == "unordered") dovintu_bench::UnorderedSeedOf(f);
            // The first `calls` keys, looked up in an order of each call's own, the same orders
            // on every choice: a branch predictor learns an order that repeats (a thousand
            // lookups of a small map, call after call), and then more on one choice's code than
            // another's.
            std::vector<std::string> order;
            if (op.per_key) {
              const std::vector<std::string>& keys =
                  op.name == std::string("LookupHit") ? f.hits : f.misses;
              order.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(calls));
            }
            std::mt19937 shuffle(1);
            Repeat(state, choice, [&] {
              std::shuffle(order.begin(), order.end(), shuffle);
              return side(f, op.per_key ? &order : nullptr);
            });
            state.counters["calls"] = static_cast<double>(calls);
          })
          ->UseManualTime()
          ->Iterations(IterationsFor(size))
          ->Unit(benchmark::kNanosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process: no free in a timed part gives pages back, and none of
  // a later call faults them in again.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  if (const char* unlocked = dovintu_bench::UnlockedPeerOperation()) {
    std::cerr << "metrics_bench: the locked peer's " << unlocked
              << " does not wait for its lock (peers.cpp)\n";
    return 1;
  }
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
    Register(op, *peer);
  }
  if (peers != dovintu_bench::kPeerOperationCount) {
    std::cerr << "metrics_bench: peers.cpp has a side for an operation the workload lacks\n";
    return 1;
  }
  for (const int threads : kThreadCounts) {
    for (const bool merged : {true, false}) {
      const std::string name =
          "Threads/" + std::to_string(threads) + (merged ? "/merged" : "/shared");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [threads, merged](benchmark::State& state) {
                                     Repeat(state, merged ? "merged" : "shared",
                                            [=] { return CountFromThreads(merged, threads); });
                                     state.counters["calls"] = static_cast<double>(kEvents);
                                   })
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kNanosecond);
    }
  }
  benchmark::AddCustomContext("compiler", Compiler());
  const std::string processor = Processor();
  if (!processor.empty()) benchmark::AddCustomContext("processor", processor);
  benchmark::AddCustomContext("cpus", CpuList());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A filter that matches nothing runs nothing, and Google Benchmark 1.7 still exits 0.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran == 0 ? 1 : 0;
}
