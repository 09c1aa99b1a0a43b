// SPDX-License-Identifier: MIT
//
// The performance guard: counts the instructions of every operation of the workload (workload.h),
// on the registry and on the bare std::map doing the same thing, under callgrind, which repeats
// the same count from run to run whatever else the machine does. From the counts at two sizes it
// solves each operation's cost over the bare map into a part per call and a part per entry of
// the map, and judges each part against its own allowance below: an operation fails alone when
// the registry costs more than it allows.
//
//   perf_guard check VALGRIND DIR [COMPILER]
//                                   counts in DIR, prints the table and judges it; with COMPILER
//                                   ("GNU 12", "Clang 14"), fails unless built with that one
//   perf_guard skip VALGRIND DIR    reports itself skipped: the build is not optimised
//   perf_guard allowances           prints the allowances
//   perf_guard inventory            prints what `check` judges, a line per row, for CI's inventory
//   perf_guard compiler             prints the compiler it was built with
//   perf_guard count                under callgrind: runs every operation, one dump per call
//
// The guard checks itself on every run: it measures two sizes far enough apart; every operation
// of the workload has exactly one allowance, starts from what it declares on both sides (no map,
// an empty one or the fixture's entries) and has a count above 0 on both sides at each size; each
// part of each allowance is within the ceiling of its kind; and each canary, an operation made
// slower on purpose in one part, fails that part of its row even against the ceiling of its
// allowance's kind, so that no allowance the guard admits lets it pass.
#include <valgrind/callgrind.h>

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

// Two sizes, from which each operation's cost over the bare map is solved into a part per call
// and a part per entry of the map. The sizes are far enough apart that the few instructions by
// which compilers lay out the same code differently move the per-entry part by a hundredth.
constexpr std::size_t kSizes[] = {16, 1000};
constexpr std::size_t kLargeAtLeast = 1000;

// What the registry may cost beyond the bare map: `fixed` instructions per call (per key for the
// lookups) and `per_entry` per entry of the map, each for its reason. Each part has a kind, and
// CheckTable holds it to the ceiling of its kind: what that reason can cost at most. Every
// figure in a reason is the largest of g++ 12, 14, 16 and clang 14, 19, 21 (docs/performance.md).
enum Fixed { kInline, kInsert, kCall, kParameter, kLock, kDestructor };
constexpr double kFixedCeiling[] = {
    4,    // inline code only: how compilers lay out the same lookup
    50,   // an insert, inline: the same insert written otherwise
    70,   // an out-of-line call
    120,  // the by-value parameter moved or swapped into place and destroyed, the call
    110,  // the lock, the out-of-line call
    30,   // a destructor's call, no lock: a lock taken and let go costs some 60
};
enum PerEntry { kNothing, kLoop, kCopy };
constexpr double kPerEntryCeiling[] = {
    0.5,  // nothing grows with the map
    5,    // a loop compiled in the library, each element written through memory
    20,   // a second map's nodes allocated before the old ones go
};
// The kinds' names, for `perf_guard inventory`.
constexpr const char* kFixedNames[] = {"inline",    "insert", "call",
                                       "parameter", "lock",   "destructor"};
constexpr const char* kPerEntryNames[] = {"nothing", "loop", "copy"};
static_assert(sizeof kFixedNames / sizeof *kFixedNames ==
                  sizeof kFixedCeiling / sizeof *kFixedCeiling,
              "a name for each fixed kind");
static_assert(sizeof kPerEntryNames / sizeof *kPerEntryNames ==
                  sizeof kPerEntryCeiling / sizeof *kPerEntryCeiling,
              "a name for each per-entry kind");

struct Allowance {
  const char* operation;
  double fixed;
  Fixed fixed_kind;
  const char* fixed_reason;
  double per_entry;
  PerEntry per_entry_kind;
  const char* per_entry_reason;
};

constexpr Allowance kAllowances[] = {
    {"LookupHit", 3, kInline,
     "`operator[]` is the map's own, inline; written with `lower_bound`, 1.9 with g++ 14", 0.1,
     kNothing, "nothing"},
    {"LookupInsert", 48, kInsert,
     "`operator[]` is inline; an equal insert by `lower_bound` and `emplace_hint` costs 38 with "
     "g++ 16",
     0.1, kNothing, "nothing"},
    {"Keys", 65, kCall,
     "the out-of-line call, the list returned through its slot: 48 with clang 14", 4, kLoop,
     "the list filled through its return slot, which stays in memory: 2.3 with g++ 16"},
    {"ConstructCopy", 100, kParameter,
     "the by-value parameter moved into place and destroyed, the out-of-line call; by "
     "`set(std::move(seed))`, 91 with clang 14",
     0.25, kNothing, "nothing: the caller's map is copied once, as `CounterMap(seed)` copies it"},
    {"ConstructMove", 100, kParameter,
     "the by-value parameter moved into place and destroyed, the out-of-line call; by "
     "`set(std::move(seed))`, 91 with clang 14",
     0.25, kNothing, "nothing"},
    {"SetCopy", 120, kParameter,
     "the by-value parameter: a map constructed, swapped and destroyed where `m = seed` reuses "
     "the target: 108 with g++ 12",
     18, kCopy,
     "the whole copy is made before the old entries go, where `m = seed` reuses their nodes: "
     "15 with g++ 14"},
    {"SetMoveEmpty", 50, kParameter,
     "the by-value parameter, one more map moved and destroyed: 30 with clang 14 by "
     "move-assignment",
     0.25, kNothing, "nothing"},
    {"SetMoveFull", 50, kParameter,
     "the by-value parameter, one more map moved and destroyed: 30 with clang 14 by "
     "move-assignment",
     0.25, kNothing, "nothing: the old entries go once, as `m = std::move(x)` lets them go"},
    {"Clear", 104, kLock,
     "the lock that `clear` holds, the out-of-line call; by assigning an empty map, 91 with "
     "clang 14",
     0.25, kNothing, "nothing: the entries go as `m.clear()` lets them go"},
    {"Destroy", 20, kDestructor,
     "the mutex destroyed with the map; a destructor out of line, its call", 0.25, kNothing,
     "nothing: the entries go as the map's destructor lets them go"},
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

}  // namespace

void dovintu_bench_arena_align();  // bump_arena.cpp

namespace {

// Runs every operation on both sides at every size: a first pass uncounted, so that one-time
// costs (the dynamic linker binding each function at its first call) fall outside the counts,
// then one callgrind dump per call. Callgrind collects inside the operations' functions only.
// The fixtures are made first, and each side is prepared, and then run, from a fresh boundary
// of the arena, so that where the bare map's keys lie does not depend on what the registry
// allocated.
void CountAll() {
  for (const std::size_t size : kSizes) dovintu_bench::FixtureOf(size);
  for (bool counted : {false, true}) {
    if (counted) CALLGRIND_ZERO_STATS;
    for (std::size_t n = 0; n < kOperationCount; ++n) {
      const Operation& op = kOperations[n];
      for (const std::size_t size : kSizes) {
        dovintu_bench::Scene scene(dovintu_bench::FixtureOf(size));
        for (const char* side : {"registry", "map"}) {
          dovintu_bench_arena_align();
          op.prepare(scene);
          dovintu_bench_arena_align();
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

// The allowance an operation is judged by: its own, or for a canary that of the operation whose
// bare side it shares.
const Allowance* JudgedBy(const Operation& op) {
  if (op.slower_because == nullptr) return AllowanceOf(op.name);
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& other = kOperations[n];
    if (other.slower_because == nullptr && other.map == op.map) return AllowanceOf(other.name);
  }
  return nullptr;
}

const char* StartName(dovintu_bench::Start start) {
  switch (start) {
    case dovintu_bench::Start::kNone:
      return "no map";
    case dovintu_bench::Start::kEmpty:
      return "an empty map";
    case dovintu_bench::Start::kFull:
      break;
  }
  return "the fixture's entries";
}

// Whether each operation's preparation leaves on each side what the operation declares, at each
// size: a destruction measured on an empty map would cost nothing per entry however it erased.
int CheckStarts() {
  int faults = 0;
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    for (const std::size_t size : kSizes) {
      dovintu_bench::Scene scene(dovintu_bench::FixtureOf(size));
      op.prepare(scene);
      std::ptrdiff_t expected = static_cast<std::ptrdiff_t>(size);
      if (op.start == dovintu_bench::Start::kNone) expected = -1;
      if (op.start == dovintu_bench::Start::kEmpty) expected = 0;
      for (const bool registry : {true, false}) {
        const std::ptrdiff_t entries = dovintu_bench::EntriesOf(scene, registry);
        if (entries == expected) continue;
        std::printf("perf_guard: %s starts with %s%s on the %s side at %zu keys, not with %s\n",
                    op.name, entries < 0 ? "no map" : std::to_string(entries).c_str(),
                    entries < 0 ? "" : " entries", registry ? "registry's" : "bare map's", size,
                    StartName(op.start));
        ++faults;
      }
    }
  }
  return faults;
}

// The compiler this program was built with, as CMake names it, and its major version.
std::string Compiler() {
#if defined(__clang__)
  return "Clang " + std::to_string(__clang_major__);
#elif defined(__GNUC__)
  return "GNU " + std::to_string(__GNUC__);
#else
  return "unknown";
#endif
}

// The guard's rules about itself, checked before any count is judged.
int CheckTable() {
  int faults = 0;
  const std::size_t sizes = sizeof kSizes / sizeof *kSizes;
  if (sizes != 2 || kSizes[0] >= kSizes[sizes - 1] || kSizes[sizes - 1] < kLargeAtLeast) {
    std::printf(
        "perf_guard: the guard measures %zu size(s), the largest %zu keys; it needs two, the"
        " larger at least %zu, to tell a cost per call from one per entry\n",
        sizes, kSizes[sizes - 1], kLargeAtLeast);
    ++faults;
  }
  int canaries[2] = {0, 0};
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    if (op.slower_because != nullptr) ++canaries[static_cast<int>(op.slower_in)];
    if (JudgedBy(op) == nullptr) {
      std::printf("perf_guard: the workload's operation %s has no allowance\n", op.name);
      ++faults;
    }
  }
  for (const int part : {0, 1}) {
    if (canaries[part] == 0) {
      std::printf("perf_guard: the workload has no canary of the %s part\n",
                  part == 0 ? "fixed" : "per-entry");
      ++faults;
    }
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
    if (a.fixed > kFixedCeiling[a.fixed_kind]) {
      std::printf("perf_guard: the allowance of %s has %.1f per call, above the %.1f of its kind\n",
                  a.operation, a.fixed, kFixedCeiling[a.fixed_kind]);
      ++faults;
    }
    if (a.per_entry > kPerEntryCeiling[a.per_entry_kind]) {
      std::printf(
          "perf_guard: the allowance of %s has %.2f per entry, above the %.2f of its kind\n",
          a.operation, a.per_entry, kPerEntryCeiling[a.per_entry_kind]);
      ++faults;
    }
  }
  return faults;
}

// An operation's cost over the bare map, per call, solved at the two sizes into a part per call
// and a part per entry of the map.
struct Cost {
  double fixed;
  double per_entry;
};

Cost Solve(const Operation& op, const double (&extra)[2]) {
  double per_call[2];
  for (int i : {0, 1}) per_call[i] = extra[i] / static_cast<double>(Calls(op, kSizes[i]));
  const double per_entry = (per_call[1] - per_call[0]) / static_cast<double>(kSizes[1] - kSizes[0]);
  return {per_call[0] - per_entry * static_cast<double>(kSizes[0]), per_entry};
}

// What an operation's row is judged against: its allowance, or for a canary the ceilings of its
// allowance's kinds, which no allowance may exceed.
Cost Limits(const Operation& op, const Allowance& a) {
  if (op.slower_because == nullptr) return {a.fixed, a.per_entry};
  return {kFixedCeiling[a.fixed_kind], kPerEntryCeiling[a.per_entry_kind]};
}

// The verdict of one operation: empty when it is what it should be, else the FAIL text.
std::string Verdict(const Operation& op, const Allowance& a, const Cost& cost) {
  const Cost limits = Limits(op, a);
  const bool fixed_over = cost.fixed > limits.fixed;
  const bool per_entry_over = cost.per_entry > limits.per_entry;
  if (op.slower_because != nullptr) {
    const bool over = op.slower_in == dovintu_bench::Part::kFixed ? fixed_over : per_entry_over;
    if (over) return "";
    return std::string("FAIL: the canary is within the ceiling of its ") +
           (op.slower_in == dovintu_bench::Part::kFixed ? "fixed" : "per-entry") +
           " part, so the allowance of " + a.operation + ", raised to it, would not catch " +
           op.slower_because;
  }
  std::string text;
  if (fixed_over) {
    text += "FAIL: " + Figure(cost.fixed, 1) + " per call, above the " + Figure(a.fixed, 1) +
            " allowed (" + a.fixed_reason + ")";
  }
  if (per_entry_over) {
    text += std::string(text.empty() ? "FAIL: " : "; ") + Figure(cost.per_entry, 2) +
            " per entry, above the " + Figure(a.per_entry, 2) + " allowed (" + a.per_entry_reason +
            ")";
  }
  return text;
}

int Check(const std::string& self, const std::string& valgrind, const std::string& dir,
          const std::string& expected_compiler) {
  std::printf("perf_guard: measured with %s\n", Compiler().c_str());
  if (CheckTable() != 0 || CheckStarts() != 0) return 1;
  const std::string prefix = dir + "/callgrind.out";
  const std::string command = "'" + valgrind +
                              "' --tool=callgrind --collect-atstart=no"
                              " --toggle-collect='dovintu_op_*' --callgrind-out-file='" +
                              prefix + "' '" + self + "' count >'" + prefix + ".log' 2>&1";
  // Every dump of an earlier run goes: one with more operations left dumps beyond this run's.
  for (int n = 1; std::remove((prefix + "." + std::to_string(n)).c_str()) == 0; ++n) {
  }
  if (std::system(command.c_str()) != 0) {
    std::printf("perf_guard: %s failed; see %s.log\n", command.c_str(), prefix.c_str());
    return 1;
  }
  std::map<std::string, double> counts = ReadDumps(prefix);

  int unexpected = 0;
  std::printf(
      "| operation | bare map, %zu | registry, %zu | bare map, %zu | registry, %zu "
      "| per call | allowed | per entry | allowed | verdict |\n",
      kSizes[0], kSizes[0], kSizes[1], kSizes[1]);
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    const Allowance& a = *JudgedBy(op);
    double bare[2];
    double mine[2];
    double extra[2];
    for (int i : {0, 1}) {
      const std::string mine_label = Label(op.name, "registry", kSizes[i]);
      const std::string bare_label = Label(op.name, "map", kSizes[i]);
      if (counts.count(mine_label) == 0 || counts.count(bare_label) == 0) {
        std::printf("perf_guard: no count for %s at %zu keys\n", op.name, kSizes[i]);
        return 1;
      }
      mine[i] = counts[mine_label];
      bare[i] = counts[bare_label];
      // Callgrind dumps a call it did not collect as 0: a function not named dovintu_op_*.
      if (mine[i] <= 0 || bare[i] <= 0) {
        std::printf("perf_guard: no instruction counted for %s at %zu keys\n", op.name, kSizes[i]);
        return 1;
      }
      counts.erase(mine_label);
      counts.erase(bare_label);
      extra[i] = mine[i] - bare[i];
    }
    const Cost cost = Solve(op, extra);
    const Cost limits = Limits(op, a);
    std::string verdict = Verdict(op, a, cost);
    if (!verdict.empty()) {
      ++unexpected;
    } else if (op.slower_because != nullptr) {
      verdict = std::string("fails, as the canary must: ") + op.slower_because;
    } else {
      verdict = "ok";
    }
    std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %+.1f | %.1f | %+.2f | %.2f | %s |\n", op.name,
                bare[0], mine[0], bare[1], mine[1], cost.fixed, limits.fixed, cost.per_entry,
                limits.per_entry, verdict.c_str());
  }
  for (const auto& extra : counts) {
    std::printf("perf_guard: a count for %s, which the workload does not define\n",
                extra.first.c_str());
    ++unexpected;
  }
  if (!expected_compiler.empty() && expected_compiler != Compiler()) {
    std::printf(
        "perf_guard: FAIL: measured with %s, but this build is to measure %s "
        "(DOVINTU_PERF_COMPILER)\n",
        Compiler().c_str(), expected_compiler.c_str());
    ++unexpected;
  }
  std::printf("perf_guard: %s\n", unexpected == 0 ? "ok" : "FAILED");
  return unexpected == 0 ? 0 : 1;
}

// The rows `check` judges, for a CI cell's inventory: each operation with its allowance's kinds,
// and each canary with the part it must fail, so that a kind changed or a canary gone shows
// there.
int PrintInventory() {
  if (CheckTable() != 0) return 1;
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    const Allowance& a = *JudgedBy(op);
    if (op.slower_because == nullptr) {
      std::printf("inventory: perf-row %s fixed %s, per entry %s\n", op.name,
                  kFixedNames[a.fixed_kind], kPerEntryNames[a.per_entry_kind]);
    } else {
      std::printf("inventory: perf-canary %s fails %s's %s part\n", op.name, a.operation,
                  op.slower_in == dovintu_bench::Part::kFixed ? "fixed" : "per-entry");
    }
  }
  return 0;
}

void PrintAllowances() {
  std::printf(
      "| operation | bare map | per call | reason | per entry | reason |\n"
      "|---|---|---:|---|---:|---|\n");
  for (std::size_t n = 0; n < kOperationCount; ++n) {
    const Operation& op = kOperations[n];
    if (op.slower_because != nullptr) continue;
    const Allowance* a = AllowanceOf(op.name);
    if (a == nullptr) continue;
    std::printf("| %s | %s | %.1f | %s | %.2f | %s |\n", op.name, op.what, a->fixed,
                a->fixed_reason, a->per_entry, a->per_entry_reason);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 2) {
    CountAll();
  } else if (mode == "check" && (argc == 4 || argc == 5)) {
    return Check(argv[0], argv[2], argv[3], argc == 5 ? argv[4] : "");
  } else if (mode == "compiler" && argc == 2) {
    std::puts(Compiler().c_str());
  } else if (mode == "inventory" && argc == 2) {
    return PrintInventory();
  } else if (mode == "allowances" && argc == 2) {
    PrintAllowances();
    return CheckTable() == 0 ? 0 : 1;
  } else if (mode == "skip" && argc == 4) {
    std::puts("skipped: this configuration is not optimised; counts mean something only there");
  } else {
    std::fprintf(stderr,
                 "usage: perf_guard check VALGRIND DIR [COMPILER] | perf_guard skip VALGRIND DIR |"
                 " perf_guard allowances|compiler|count|inventory\n");
    return 2;
  }
  return 0;
}
