// SPDX-License-Identifier: MIT
//
// The workload's operations timed on the registry, on the bare map and on the peers a user weighs
// against them (peers.h), with the C library's allocator; and counting from several threads in
// the two ways the README gives. Benchmarks are named "<operation>/<choice>/<keys>", the choices
// registry, map, unordered and locked, and "Threads/<merged|shared>/<threads>"; every one reports
// the number of calls its iteration times ("calls", for bench/plots.py).
//
// The same work must take the same time on every choice, whatever ran before it. So only the
// side timed is made (Sides, Peer), and the C library's allocator is set up so that the heap
// returns to one state between benchmarks: freed chunks are merged at once (no fast bins), and
// no memory goes back to the system, so every benchmark allocates its objects in the same order
// from the same, already touched, pages. (In a virtual machine, which physical pages a process
// is given changes the time of a walk over a large map by a factor of three.) Each iteration
// prepares its operation untimed and times only the call, after a first call untimed.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true to interleave
// the choices, and --benchmark_out=FILE --benchmark_out_format=json for bench/plots.py, which
// reads the compiler, the processor and the CPUs the run could use from the context this adds.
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
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "peers.h"
#include "workload.h"

namespace {

using dovintu_bench::Operation;
using dovintu_bench::PeerOperation;

const std::size_t kSizes[] = {16, 256, 4096, 32768, 262144};
// A lookup is timed on this many keys at most, drawn from the fixture's shuffled ones: enough to
// walk every level of the tree, few enough that a repetition of the largest map stays short.
const std::size_t kMostLookups = 4096;
const int kThreadCounts[] = {1, 2, 4, 8};
const std::size_t kEvents = std::size_t{1} << 20;  // counted in all, whatever the threads
const std::size_t kEventKeys = 256;                 // the keys they are counted under

const std::size_t kHeapBytes = std::size_t{768} << 20;  // more than the largest size needs

bool failed = false;  // a count from threads was wrong: the program exits 1

// Iterations of each repetition: many for a small map, whose call takes nanoseconds, five at
// least, each a whole preparation and call.
benchmark::IterationCount IterationsFor(std::size_t size) {
  return static_cast<benchmark::IterationCount>(
      std::min<std::size_t>(4096, std::max<std::size_t>(5, (std::size_t{1} << 17) / size)));
}

// The first `kMostLookups` of `keys`, kept here so that every child reads the same memory.
const std::vector<std::string>* LookupsOf(const std::vector<std::string>& keys) {
  static std::map<const std::vector<std::string>*, std::vector<std::string>> cache;
  if (keys.size() <= kMostLookups) return &keys;
  std::vector<std::string>& some = cache[&keys];
  if (some.empty()) some.assign(keys.begin(), keys.begin() + kMostLookups);
  return &some;
}

// Reports the fastest of the iterations' times as the counter "fastest_ns", which bench/plots.py
// reads: what else the machine runs only ever slows an iteration, so the fastest is the least
// disturbed, where a mean moves with one iteration slowed. (plots.py takes the median of the
// repetitions' fastest, so that one lucky repetition does not make the figure either.)
void ReportFastest(benchmark::State& state, const std::vector<double>& times) {
  if (times.empty()) return;
  state.counters["fastest_ns"] = 1e9 * *std::min_element(times.begin(), times.end());
}

// A first call untimed, then each iteration prepares the operation untimed and times the call.
template <typename Scene>
void Time(benchmark::State& state, Scene& scene, void (*prepare)(Scene&), void (*side)(Scene&),
          const std::vector<std::string>* lookups) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  prepare(scene);
  if (scene.lookups != nullptr) scene.lookups = lookups;
  side(scene);
  for (auto _ : state) {
    prepare(scene);
    if (scene.lookups != nullptr) scene.lookups = lookups;
    const auto start = std::chrono::steady_clock::now();
    side(scene);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(times.back());
  }
  ReportFastest(state, times);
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
// and throws unless every key holds what was counted under it.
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
      throw std::runtime_error(key + " counted " + std::to_string(total[key]) + " times, not " +
                               std::to_string(want));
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

void Register(const Operation& op, const PeerOperation& peer) {
  for (const std::size_t size : kSizes) {
    const std::size_t calls = op.per_key ? std::min(size, kMostLookups) : 1;
    for (const char* choice : {"registry", "map", "unordered", "locked"}) {
      const std::string name = std::string(op.name) + "/" + choice + "/" + std::to_string(size);
      const std::string which = choice;
      benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
          name.c_str(), [&op, &peer, which, size, calls](benchmark::State& state) {
            // Made in this process, at first use, and kept: every child reads the same keys.
            const dovintu_bench::Fixture* fixture = &dovintu_bench::FixtureOf(size);
            const std::vector<std::string>* lookups =
                op.per_key ? LookupsOf(op.name == std::string("LookupHit") ? fixture->hits
                                                                           : fixture->misses)
                           : nullptr;
            if (which == "registry" || which == "map") {
              dovintu_bench::Scene scene(*fixture, which == "map" ? dovintu_bench::Sides::kMap
                                                                  : dovintu_bench::Sides::kRegistry);
              Time(state, scene, op.prepare, which == "map" ? op.map : op.registry, lookups);
            } else {
              const bool unordered = which == "unordered";
              dovintu_bench::PeerScene scene(*fixture, unordered ? dovintu_bench::Peer::kUnordered
                                                                 : dovintu_bench::Peer::kLocked);
              Time(state, scene, peer.prepare, unordered ? peer.unordered : peer.locked, lookups);
            }
            state.counters["calls"] = static_cast<double>(calls);
          });
      b->UseManualTime()->Iterations(IterationsFor(size))->Unit(benchmark::kNanosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process: no free in a timed part gives pages back, and none of
  // a later call faults them in again.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_MXFAST, 0);
  // The heap grown and touched once, before anything is measured.
  if (void* heap = std::malloc(kHeapBytes)) {
    std::memset(heap, 1, kHeapBytes);
    std::free(heap);
  }
  for (const std::size_t size : kSizes) {
    const dovintu_bench::Fixture& fixture = dovintu_bench::FixtureOf(size);
    LookupsOf(fixture.hits);
    LookupsOf(fixture.misses);
  }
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
  for (const char* way : {"merged", "shared"}) {
    for (const int threads : kThreadCounts) {
      const std::string name = std::string("Threads/") + way + "/" + std::to_string(threads);
      const bool merged = way[0] == 'm';
      benchmark::RegisterBenchmark(name.c_str(), [name, merged, threads](benchmark::State& state) {
        try {
          std::vector<double> times;
          CountFromThreads(merged, threads);
          for (auto _ : state) {
            times.push_back(CountFromThreads(merged, threads));
            state.SetIterationTime(times.back());
          }
          ReportFastest(state, times);
        } catch (const std::exception& e) {
          std::cerr << "metrics_bench: " << name << ": " << e.what() << '\n';
          state.SkipWithError(e.what());
          failed = true;
        }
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
  return ran == 0 || failed ? 1 : 0;
}
