// SPDX-License-Identifier: MIT
//
// The operations that the performance guard counts and the benchmark times, each on the registry
// and on the bare std::map a caller would otherwise use, doing the same thing: `m[key]`,
// `m = seed`, `m = std::move(x)`, `CounterMap(seed)`, `CounterMap(std::move(x))`, `m.clear()`, a
// reserved copy of the keys, and the map's destruction.
//
// Each side of each operation is an `extern "C"` function in a file of its own: the registry's
// under operations/registry/, the bare map's under operations/map/, which are compiled without
// the registry's header (this one does not include it), so that editing the registry cannot
// change how the yardstick is compiled. Operations that differ only by the state they start from
// (a hit or an insert, a move into an empty or a full map) share their sides. The guard counts
// inside those functions only, one call at a time. kOperations, the workload, lists every
// operation.
#ifndef DOVINTU_BENCH_WORKLOAD_H_
#define DOVINTU_BENCH_WORKLOAD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovintu_bench {

// dovintu::CounterMap, spelt out: registry.h checks that the two are one type.
using Map = std::map<std::string, std::uint32_t>;

// `size` keys in a shuffled order (`hits`), as many that are not among them (`misses`), and
// `seed`, the map of the hits: dotted names of 10 to 40 bytes such as "cache.eu-west.hits.482913",
// made from a fixed seed so that every run and every program sees the same ones.
struct Fixture {
  std::vector<std::string> hits;
  std::vector<std::string> misses;
  Map seed;
};
const Fixture& FixtureOf(std::size_t size);

// The registry's slot, a std::optional<dovintu::Metrics> defined in registry.h.
struct Registry;

// Which sides `prepare` makes: the guard prepares both; the benchmark only the side it times, so
// that its objects are allocated alike whichever side it is.
enum class Sides { kBoth, kRegistry, kMap };

// What an operation works on, set up by its `prepare` outside what is measured. An operation
// constructs into, works on or destroys `registry` or `map`; an rvalue one moves from `source`;
// the lookups look up `lookups`.
// A Scene allocates nothing itself: the registry's slot is one, kept for the program, so that
// making one costs the heap nothing whichever side it makes. Only one Scene exists at a time.
struct Scene {
  explicit Scene(const Fixture& f, Sides made = Sides::kBoth);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  const Fixture& fixture;
  const Sides sides;
  Registry* const registry;
  std::optional<Map> map;
  Map source;
  const std::vector<std::string>* lookups = nullptr;
  std::vector<std::string> list;
};

using Step = void (*)(Scene&);

// What each side holds when an operation starts, which the guard checks: no map, an empty one, or
// one with the fixture's entries (a destructor that erases entry by entry costs nothing on an
// empty map).
enum class Start { kNone, kEmpty, kFull };

// The entries the registry (`registry`) or the bare map holds in `s`; -1 for no map.
std::ptrdiff_t EntriesOf(Scene& s, bool registry);

// Which part of its cost a canary makes exceed its allowance.
enum class Part { kFixed, kPerEntry };

struct Operation {
  const char* name;
  const char* what;  // the bare map's side, in markdown
  Step prepare;
  Start start;    // what `prepare` leaves on each side
  Step registry;  // the registry's side
  Step map;       // the bare map's side
  bool per_key;   // one call per key of the fixture, else one call in all
  // Set on the canaries alone: the "registry" side is the bare map's done slower, by the reason
  // given, in the part given.
  const char* slower_because;
  Part slower_in;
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
DOVINTU_BENCH_SIDES(Destroy)
extern "C" void dovintu_op_CanaryKeys_registry(dovintu_bench::Scene&);
extern "C" void dovintu_op_CanaryClear_registry(dovintu_bench::Scene&);
extern "C" void dovintu_op_CanaryDestroy_registry(dovintu_bench::Scene&);

#endif  // DOVINTU_BENCH_WORKLOAD_H_
