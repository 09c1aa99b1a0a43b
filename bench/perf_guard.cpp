// SPDX-License-Identifier: MIT
//
// The performance guard: counts the instructions of every operation of the workload (workload.h),
// on the registry and on the bare std::map doing the same thing, under callgrind, which repeats
// the same count from run to run whatever else the machine does. Each operation has one
// allowance below, and fails alone when the registry costs more than it allows.
//
//   perf_guard check VALGRIND DIR   counts in DIR, prints the table and judges it
//   perf_guard skip VALGRIND DIR    reports itself skipped: the build is not optimised
//   perf_guard allowances           prints the allowances
//   perf_guard count                under callgrind: runs every operation, one dump per call
//
// The guard checks itself on every run: every operation of the workload has exactly one
// allowance and a count above 0 on both sides at every size, the ratios are what their reasons
// allow, and the canary, an operation made slower on purpose, fails its row and only its row.
#include <valgrind/callgrind.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "workload.h"

namespace {

using dovintu_bench::kOperationCount;
using dovintu_bench::kOperations;
using dovintu_bench::Operation;

constexpr std::size_t kSizes[] = {16, 1000};

// What the registry may cost beyond the bare map: `ratio` times the map's instructions plus
// `fixed` per call (per key for the lookups), for the reason given: what the by-value parameter,
// the mutex and the lock in `clear` force, and the few instructions by which compilers lay out
// the same code differently. A ratio above 1 pays only for work that grows with the map, and
// `grows` says which; CheckTable holds each ratio to the ceiling of its kind.
enum Grows { kNothing, kLoop, kCopy };
constexpr double kRatioCeiling[] = {
    1.0,   // nothing the contract forces grows with the map
    1.05,  // a loop compiled in the library, writing through the caller's return slot
    1.25,  // a second map's nodes allocated before the old ones go: 1.07 to 1.19 times here
};

struct Allowance {
  const char* operation;
  double ratio;
  double fixed;
  Grows grows;
  const char* reason;
};

constexpr Allowance kAllowances[] = {
    {"LookupHit", 1.0, 8, kNothing,
     "nothing: `operator[]` is the map's own, inline; the rest is how compilers lay out a lookup"},
    {"LookupInsert", 1.0, 40, kNothing,
     "nothing: `operator[]` is inline; an equal insert written otherwise (`lower_bound`, "
     "`emplace_hint`) costs 30 more with g++ 12"},
    {"Keys", 1.05, 30, kLoop,
     "the out-of-line call, and the list filled through its return slot, which stays in memory: "
     "1.033 times with g++ 16"},
    {"ConstructCopy", 1.0, 60, kNothing,
     "the by-value parameter moved into place and destroyed, the mutex, the out-of-line call"},
    {"ConstructMove", 1.0, 60, kNothing,
     "the by-value parameter moved into place and destroyed, the mutex, the out-of-line call"},
    {"SetCopy", 1.25, 50, kCopy,
     "the by-value parameter: the whole copy is made before the old entries go, where `m = seed` "
     "reuses their nodes"},
    {"SetMoveEmpty", 1.0, 30, kNothing, "the by-value parameter: one more map moved and destroyed"},
    {"SetMoveFull", 1.0, 30, kNothing, "the by-value parameter: one more map moved and destroyed"},
    {"Clear", 1.0, 80, kNothing, "the lock that `clear` holds"},
};

std::string Label(const char* operation, const char* side, std::size_t size) {
  return std::string(operation) + "/" + side + "/" + std::to_string(size);
}

std::string Figure(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::size_t Calls(const Operation& op, std::size_t size) { return op.per_key ? size : 1; }

// Runs every operation on both sides at every size: a first pass uncounted, so that one-time
// costs (the dynamic linker binding each function at its first call) fall outside the counts,
// then one callgrind dump per call. Callgrind collects inside the operations' functions only.
void CountAll() {
  for (bool counted : {false, true}) {
    if (counted) CALLGRIND_ZERO_STATS;
    for (std::size_t n = 0; n < kOperationCount; ++n) {
      const Operation& op = kOperations[n];
      for (const std::size_t size : kSizes) {
        dovintu_bench::Scene scene(dovintu_bench::FixtureOf(size));
        for (const char* side : {"registry", "map"}) {
          op.prepare(scene);
          (std::strcmp(side, "map") == 0 ? op.map : op.registry)(scene);
          if (!counted) continue;
          const std::string label = Label(op.name, side, size);  // outlives the request
          CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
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

const Allowance* AllowanceOf(const char* operation) {
  for (const Allowance& a : kAllowances) {
    if (std::strcmp(a.operation, operation) == 0) return &a;
  }
  return nullptr;
}

// The allowance an operation is judged by: its own, or for the canary that of the operation
// whose bare side it shares.
const Allowance* JudgedBy(const Operation& op) {
  if (op.slower_because == nullptr) return AllowanceOf(op.name);
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& other = kOperations[n];
    if (other.slower_because == nullptr && other.map == op.map) return AllowanceOf(other.name);
  }
  return nullptr;
}

// The guard's rules about itself, checked before any count is judged.
int CheckTable() {
  int faults = 0;
  std::size_t canaries = 0;
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    if (op.slower_because != nullptr) ++canaries;
    if (JudgedBy(op) == nullptr) {
      std::printf("perf_guard: the workload's operation %s has no allowance\n", op.name);
      ++faults;
    }
  }
  if (canaries != 1) {
    std::printf("perf_guard: the workload has %zu canaries, not 1\n", canaries);
    ++faults;
  }
  for (const Allowance& a : kAllowances) {
    std::size_t uses = 0;
    for (std::size_t n = 0; n < kOperationCount; ++n) {
      const Operation& op = kOperations[n];
      if (op.slower_because == nullptr && std::strcmp(op.name, a.operation) == 0) ++uses;
    }
    if (uses != 1) {
      std::printf("perf_guard: the allowance of %s matches %zu operations of the workload, not 1\n",
                  a.operation, uses);
      ++faults;
    }
    if (a.ratio > kRatioCeiling[a.grows]) {
      std::printf("perf_guard: the allowance of %s has ratio %.2f, above the %.2f of its kind\n",
                  a.operation, a.ratio, kRatioCeiling[a.grows]);
      ++faults;
    }
  }
  return faults;
}

int Check(const std::string& self, const std::string& valgrind, const std::string& dir) {
  if (CheckTable() != 0) return 1;
  const std::string prefix = dir + "/callgrind.out";
  const std::string command = "'" + valgrind +
                              "' --tool=callgrind --collect-atstart=no"
                              " --toggle-collect='dovintu_op_*' --callgrind-out-file='" +
                              prefix + "' '" + self + "' count >'" + prefix + ".log' 2>&1";
  std::remove((prefix + ".1").c_str());
  if (std::system(command.c_str()) != 0) {
    std::printf("perf_guard: %s failed; see %s.log\n", command.c_str(), prefix.c_str());
    return 1;
  }
  std::map<std::string, double> counts = ReadDumps(prefix);

  int unexpected = 0;
  std::printf("| operation | keys | bare map | registry | ratio | extra | allowed | verdict |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    const Allowance& a = *JudgedBy(op);
    const bool canary = op.slower_because != nullptr;
    for (const std::size_t size : kSizes) {
      const std::string mine_label = Label(op.name, "registry", size);
      const std::string bare_label = Label(op.name, "map", size);
      if (counts.count(mine_label) == 0 || counts.count(bare_label) == 0) {
        std::printf("perf_guard: no count for %s at %zu keys\n", op.name, size);
        return 1;
      }
      const double mine = counts[mine_label];
      const double bare = counts[bare_label];
      // Callgrind dumps a call it did not collect as 0: a function not named dovintu_op_*.
      if (mine <= 0 || bare <= 0) {
        std::printf("perf_guard: no instruction counted for %s at %zu keys\n", op.name, size);
        return 1;
      }
      counts.erase(mine_label);
      counts.erase(bare_label);
      const std::size_t calls = Calls(op, size);
      const double allowed = std::floor(a.ratio * bare + a.fixed * static_cast<double>(calls));
      const bool passed = mine <= allowed;
      std::string verdict;
      if (passed && !canary) {
        verdict = "ok";
      } else if (!passed && canary) {
        verdict = std::string("fails, as the canary must: ") + op.slower_because;
      } else if (canary) {
        ++unexpected;
        verdict = std::string("FAIL: the canary passed, so the allowance of ") + a.operation +
                  " no longer catches " + op.slower_because;
      } else {
        ++unexpected;
        verdict = "FAIL: more than " + Figure(a.ratio, 2) + " times the bare map plus " +
                  Figure(a.fixed, 0) + " per call (" + a.reason + ")";
      }
      std::printf("| %s | %zu | %.0f | %.0f | %.3f | %+.0f | %.0f | %s |\n", op.name, size, bare,
                  mine, mine / bare, mine - bare, allowed, verdict.c_str());
    }
  }
  for (const auto& extra : counts) {
    std::printf("perf_guard: a count for %s, which the workload does not define\n",
                extra.first.c_str());
    ++unexpected;
  }
  std::printf("perf_guard: %s\n", unexpected == 0 ? "ok" : "FAILED");
  return unexpected == 0 ? 0 : 1;
}

void PrintAllowances() {
  std::printf("| operation | bare map | ratio | per call | reason |\n|---|---|---:|---:|---|\n");
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    if (op.slower_because != nullptr) continue;
    const Allowance* a = AllowanceOf(op.name);
    if (a == nullptr) continue;
    std::printf("| %s | %s | %.2f | %.0f | %s |\n", op.name, op.what, a->ratio, a->fixed,
                a->reason);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 2) {
    CountAll();
  } else if (mode == "check" && argc == 4) {
    return Check(argv[0], argv[2], argv[3]);
  } else if (mode == "allowances" && argc == 2) {
    PrintAllowances();
    return CheckTable() == 0 ? 0 : 1;
  } else if (mode == "skip" && argc == 4) {
    std::puts("skipped: this configuration is not optimised; counts mean something only there");
  } else {
    std::fprintf(stderr,
                 "usage: perf_guard check|skip VALGRIND DIR | perf_guard allowances|count\n");
    return 2;
  }
  return 0;
}
