// SPDX-License-Identifier: MIT
//
// The operations that the performance guard counts and the benchmark times, each on the registry
// and on the bare std::map a caller would otherwise use, doing the same thing: `m[key]`,
// `m = seed`, `m = std::move(x)`, `CounterMap(seed)`, `CounterMap(std::move(x))`, `m.clear()`, a
// reserved copy of the keys.
//
// Each operation's two sides are `extern "C"` functions in a file of their own under operations/,
// so that no operation's code is compiled into, or moves the layout of, another's; operations that
// differ only by the state they start from (a hit or an insert, a move into an empty or a full
// map) share them. The guard counts inside those functions only, one call at a time.
// kOperations, the workload, lists every operation.
#ifndef DOVINTU_BENCH_WORKLOAD_H_
#define DOVINTU_BENCH_WORKLOAD_H_

#include <dovintu/metrics.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dovintu_bench {

using dovintu::CounterMap;

// `size` keys in a shuffled order (`hits`), as many that are not among them (`misses`), and
// `seed`, the map of the hits: dotted names of 10 to 40 bytes such as "cache.eu-west.hits.482913",
// made from a fixed seed so that every run and every program sees the same ones.
struct Fixture {
  std::vector<std::string> hits;
  std::vector<std::string> misses;
  CounterMap seed;
};
const Fixture& FixtureOf(std::size_t size);

// What an operation works on, set up by its `prepare` outside what is measured. An operation
// constructs into, or works on, `registry` or `map`; an rvalue one moves from `source`; the
// lookups look up `lookups`.
struct Scene {
  explicit Scene(const Fixture& f) : fixture(f) {}
  const Fixture& fixture;
  std::optional<dovintu::Metrics> registry;
  std::optional<CounterMap> map;
  CounterMap source;
  const std::vector<std::string>* lookups = nullptr;
  std::vector<std::string> list;
};

using Step = void (*)(Scene&);

struct Operation {
  const char* name;
  const char* what;  // the bare map's side, in markdown
  Step prepare;
  Step registry;  // the registry's side
  Step map;       // the bare map's side
  bool per_key;   // one call per key of the fixture, else one call in all
  // Set on the canary alone: its "registry" side is the bare map's done slower, by the reason
  // given.
  const char* slower_because;
};

extern const Operation kOperations[];
extern const std::size_t kOperationCount;

// Keeps the optimiser from dropping a computation whose result is otherwise unused.
template <typename T>
inline void Keep(T&& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace dovintu_bench

// One line per operation: OPERATION(Name) declares its two sides.
#define DOVINTU_BENCH_SIDES(Name)                                      \
  extern "C" void dovintu_op_##Name##_registry(dovintu_bench::Scene&); \
  extern "C" void dovintu_op_##Name##_map(dovintu_bench::Scene&);

DOVINTU_BENCH_SIDES(Lookup)
DOVINTU_BENCH_SIDES(Keys)
DOVINTU_BENCH_SIDES(ConstructCopy)
DOVINTU_BENCH_SIDES(ConstructMove)
DOVINTU_BENCH_SIDES(SetCopy)
DOVINTU_BENCH_SIDES(SetMove)
DOVINTU_BENCH_SIDES(Clear)
extern "C" void dovintu_op_Canary_registry(dovintu_bench::Scene&);

#endif  // DOVINTU_BENCH_WORKLOAD_H_
