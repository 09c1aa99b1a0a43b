// SPDX-License-Identifier: MIT
//
// The performance guard: counts the instructions of every case on the registry and on its
// yardstick (the plain map doing the same work, plain_registry.h) under callgrind, which repeats
// the same count from run to run whatever else the machine does, and fails when the registry
// costs more than the yardstick. It also counts the bare map (BareMap, workload.h) and reports
// the registry's ratio to it, which it does not judge: that is the price of the contract.
//
//   perf_guard check VALGRIND DIR   runs the three counts below in DIR, prints the table, judges it
//   perf_guard skip VALGRIND DIR    reports itself skipped: the build is not optimised
//   perf_guard count REGISTRY       under callgrind: runs the cases on Metrics, PlainRegistry or
//                                   BareMap
//
// Each registry is counted in a process of its own, so that both start from the same heap and the
// allocator's work differs only by what the registry itself asks of it.
#include <valgrind/callgrind.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "workload.h"

namespace {

using dovintu_bench::CaseInfo;
using dovintu_bench::kCases;

constexpr std::size_t kSizes[] = {16, 1000, 20000};
// One rule for every case at every size: the registry may cost at most 5% more than the
// yardstick doing the same work, plus a few instructions per operation. Both are built alike, so
// on an unchanged registry they differ only by how a compiler happens to lay out the same code
// (a register moved, a branch turned round): up to 3 instructions in an operation of 61 with
// g++ 16. A lock taken where none belongs costs about 90, a second search a whole lookup.
constexpr double kMaxRatio = 1.05;
constexpr double kSlackPerOperation = 8;

std::string Label(const CaseInfo& c, std::size_t size) {
  return std::string(c.name) + "/" + std::to_string(size);
}

// The first pass runs every case once uncounted, so that one-time costs (the dynamic linker
// binding each function at its first call) fall outside the counts.
template <typename Registry>
void CountAll() {
  for (bool counted : {false, true}) {
    for (const std::size_t size : kSizes) {
      for (const CaseInfo& c : kCases) {
        dovintu_bench::Workload<Registry> workload(c.id, dovintu_bench::FixtureOf(size));
        workload.Prepare();
        if (!counted) {
          workload.Run();
          continue;
        }
        CALLGRIND_TOGGLE_COLLECT;
        workload.Run();
        CALLGRIND_TOGGLE_COLLECT;
        const std::string label = Label(c, size);  // outlives the request, unlike a temporary
        CALLGRIND_DUMP_STATS_AT(label.c_str());
      }
    }
  }
}

// Instructions per label, from the dumps callgrind wrote as <prefix>.1, <prefix>.2, ...
std::map<std::string, double> ReadDumps(const std::string& prefix) {
  std::map<std::string, double> counts;
  for (int n = 1;; ++n) {
    std::ifstream dump(prefix + "." + std::to_string(n));
    if (!dump) break;
    std::string label;
    for (std::string line; std::getline(dump, line);) {
      const std::string trigger = "desc: Trigger: Client Request: ";
      if (line.compare(0, trigger.size(), trigger) == 0) label = line.substr(trigger.size());
      if (line.compare(0, 9, "summary: ") == 0) counts[label] = std::atof(line.c_str() + 9);
    }
  }
  return counts;
}

int Check(const std::string& self, const std::string& valgrind, const std::string& dir) {
  std::map<std::string, std::map<std::string, double>> counts;
  for (const char* registry : {"Metrics", "PlainRegistry", "BareMap"}) {
    const std::string prefix = dir + "/" + registry + ".out";
    const std::string command = "'" + valgrind + "' --tool=callgrind --collect-atstart=no" +
                                " --callgrind-out-file='" + prefix + "' '" + self + "' count " +
                                registry + " >'" + prefix + ".log' 2>&1";
    std::remove((prefix + ".1").c_str());
    if (std::system(command.c_str()) != 0) {
      std::printf("perf_guard: %s failed; see %s.log\n", command.c_str(), prefix.c_str());
      return 1;
    }
    counts[registry] = ReadDumps(prefix);
  }

  int failures = 0;
  std::printf("%-14s %6s %12s %12s %7s %9s %12s %8s  %s\n", "case", "keys", "Metrics", "yardstick",
              "ratio", "extra", "bare map", "to bare", "verdict");
  for (const CaseInfo& c : kCases) {
    for (const std::size_t size : kSizes) {
      const std::string label = Label(c, size);
      for (const auto& registry : counts) {
        if (registry.second.count(label) == 0) {
          std::printf("perf_guard: no count for %s on %s\n", label.c_str(), registry.first.c_str());
          return 1;
        }
      }
      const double mine = counts["Metrics"][label];
      const double plain = counts["PlainRegistry"][label];
      const double bare = counts["BareMap"][label];
      const std::size_t operations =
          dovintu_bench::Workload<dovintu::Metrics>(c.id, dovintu_bench::FixtureOf(size))
              .operations();
      const bool ok = mine <= kMaxRatio * plain + kSlackPerOperation * operations;
      if (!ok) ++failures;
      std::printf("%-14s %6zu %12.0f %12.0f %7.3f %+9.0f %12.0f %8.3f  %s\n", c.name, size, mine,
                  plain, mine / plain, mine - plain, bare, mine / bare,
                  ok ? "ok" : "FAIL: more than 1.05 times, plus 8 per operation");
    }
  }
  std::printf("perf_guard: %s\n",
              failures == 0 ? "ok" : "the registry costs more than its yardstick");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string registry = argc > 2 ? argv[2] : "";
  if (mode == "count" && registry == "Metrics") {
    CountAll<dovintu::Metrics>();
  } else if (mode == "count" && registry == "PlainRegistry") {
    CountAll<dovintu_bench::PlainRegistry>();
  } else if (mode == "count" && registry == "BareMap") {
    CountAll<dovintu_bench::BareMap>();
  } else if (mode == "check" && argc == 4) {
    return Check(argv[0], argv[2], argv[3]);
  } else if (mode == "skip" && argc == 4) {
    std::puts("skipped: this configuration is not optimised; counts mean something only there");
  } else {
    std::fprintf(stderr,
                 "usage: perf_guard check|skip VALGRIND DIR | perf_guard count "
                 "Metrics|PlainRegistry|BareMap\n");
    return 2;
  }
  return 0;
}
