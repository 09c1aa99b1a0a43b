// SPDX-License-Identifier: MIT
//
// The keys, the state each operation starts from, and the workload's table of operations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>

#include "registry.h"

namespace dovintu_bench {

// Builds each size's fixture once and keeps it for the rest of the program, so the reference a
// Scene holds stays valid. It draws 2 * size distinct keys: the first half become hits and seed,
// the second half misses.
const Fixture& FixtureOf(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  // A size not asked for before gets a null pointer here, which means "not built yet".
  std::unique_ptr<Fixture>& fixture = cache[size];
  if (fixture) return *fixture;
  static const char* const kWords[] = {
      "http",     "rpc",    "cache",   "db",   "queue",  "auth",  "eu-west",  "us-east",
      "requests", "errors", "latency", "hits", "misses", "bytes", "timeouts", "retries"};
  std::mt19937 random(42);
  // Both bounds are inclusive, hence the - 1: 16 words give indices 0 to 15.
  std::uniform_int_distribution<std::size_t> word(0, sizeof kWords / sizeof *kWords - 1);
  std::uniform_int_distribution<std::size_t> length(10, 40);
  std::vector<std::string> keys;
  Map seen;
  while (keys.size() < 2 * size) {
    const std::size_t target = length(random);
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + std::string at -O3.
    std::string suffix(1, '.');
    suffix += std::to_string(random() % 1000000000u);  // keeps the keys distinct
    std::string key = kWords[word(random)];
    // With target 20, suffix ".482913" and key "cache", 5 + 7 + 1 < 20 adds ".eu-west"; then 13 +
    // 7 + 1 is not below 20, and the key ends at 20 bytes.
    while (key.size() + suffix.size() + 1 < target) {
      key += '.';
      key += kWords[word(random)];
    }
    key += suffix;
    // The loop can stop a byte short or overshoot: "cache.123" is padded to "cache.123x", and
    // anything beyond 40 loses the end of its suffix.
    key.resize(std::min(std::max(key.size(), std::size_t{10}), std::size_t{40}), 'x');
    // Cutting can make two keys equal, so a duplicate is dropped and the loop draws again.
    if (seen.emplace(key, 0).second) keys.push_back(std::move(key));
  }
  fixture.reset(new Fixture);
  // Must precede the resize, which discards this second half.
  fixture->misses.assign(keys.begin() + static_cast<std::ptrdiff_t>(size), keys.end());
  keys.resize(size);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    fixture->seed[keys[i]] = static_cast<std::uint32_t>(i);
  }
  // Shuffled only after seed is filled, so lookups do not follow the order in which its entries
  // were inserted.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  fixture->hits = std::move(keys);
  return *fixture;
}

std::ptrdiff_t EntriesOf(Scene& s, bool registry) {
  if (registry) {
    std::optional<dovintu::Metrics>& value = s.registry->value;
    return value ? static_cast<std::ptrdiff_t>(value->keys().size()) : -1;
  }
  return s.map ? static_cast<std::ptrdiff_t>(s.map->size()) : -1;
}

namespace {

Registry* TakeSlot() {
  static Registry slot;
  if (slot.taken) {
    std::cerr << "workload: a Scene made while another exists\n";
    std::abort();
  }
  slot.taken = true;
  return &slot;
}

}  // namespace

Scene::Scene(const Fixture& f, Sides made) : fixture(f), sides(made), registry(TakeSlot()) {}

namespace {

bool MakesMap(const Scene& s) { return s.sides != Sides::kRegistry; }
bool MakesRegistry(const Scene& s) { return s.sides != Sides::kMap; }

// Each side starts from the same state; the old objects go first, and the bare map's new ones
// are made before the registry's, so that where they lie does not depend on the registry.
void Empty(Scene& s) {
  s.registry->value.reset();
  s.map.reset();
  s.source.clear();
  s.lookups = nullptr;
  // Assigning a new vector gives up the old buffer; clear() would keep its capacity and spare the
  // next copy an allocation.
  s.list = std::vector<std::string>();
}

}  // namespace

// What a Scene holds goes in Empty's order, the same on every side (and on the peers'), so that
// the next call starts from the same heap: the C library's allocator files what is freed by
// the order it comes, and merges what a large free finds filed.
Scene::~Scene() {
  Empty(*this);
  registry->taken = false;
}

namespace {

// Leaves both optionals disengaged for the operation to construct into, and refills the source
// that an earlier move may have emptied.
void UnconstructedWithSource(Scene& s) {
  Empty(s);
  s.source = s.fixture.seed;
}

void EmptyWithSource(Scene& s) {
  Empty(s);
  if (MakesMap(s)) s.map.emplace();
  s.source = s.fixture.seed;
  if (MakesRegistry(s)) s.registry->value.emplace();
}

void Seeded(Scene& s) {
  Empty(s);
  if (MakesMap(s)) s.map.emplace(s.fixture.seed);
  if (MakesRegistry(s)) s.registry->value.emplace(s.fixture.seed);
}

void SeededToHit(Scene& s) {
  Seeded(s);
  s.lookups = &s.fixture.hits;
}

// A key is absent only until its first lookup, so a second pass without preparing again would
// measure hits.
void SeededToInsert(Scene& s) {
  Seeded(s);
  s.lookups = &s.fixture.misses;
}

void SeededWithSource(Scene& s) {
  Empty(s);
  if (MakesMap(s)) s.map.emplace(s.fixture.seed);
  // Alone, the registry is made before its source, as the bare map is.
  if (s.sides == Sides::kRegistry) s.registry->value.emplace(s.fixture.seed);
  s.source = s.fixture.seed;
  if (s.sides == Sides::kBoth) s.registry->value.emplace(s.fixture.seed);
}

}  // namespace

#define DOVINTU_BENCH_OPERATION(name, what, prepare, start, Sides, per_key)                     \
  {                                                                                             \
    name, what, prepare, Start::start, dovintu_op_##Sides##_registry, dovintu_op_##Sides##_map, \
        per_key, nullptr, Part::kFixed                                                          \
  }

const Operation kOperations[] = {
    DOVINTU_BENCH_OPERATION("LookupHit", "`m[key]`, the key present", SeededToHit, kFull, Lookup,
                            true),
    DOVINTU_BENCH_OPERATION("LookupInsert", "`m[key]`, the key absent", SeededToInsert, kFull,
                            Lookup, true),
    DOVINTU_BENCH_OPERATION("Keys", "a reserved copy of the keys", Seeded, kFull, Keys, false),
    DOVINTU_BENCH_OPERATION("ConstructCopy", "`CounterMap(seed)`", Empty, kNone, ConstructCopy,
                            false),
    DOVINTU_BENCH_OPERATION("ConstructMove", "`CounterMap(std::move(x))`", UnconstructedWithSource,
                            kNone, ConstructMove, false),
    DOVINTU_BENCH_OPERATION("SetCopy", "`m = seed`, `m` full", Seeded, kFull, SetCopy, false),
    DOVINTU_BENCH_OPERATION("SetMoveEmpty", "`m = std::move(x)`, `m` empty", EmptyWithSource,
                            kEmpty, SetMove, false),
    DOVINTU_BENCH_OPERATION("SetMoveFull", "`m = std::move(x)`, `m` full", SeededWithSource, kFull,
                            SetMove, false),
    DOVINTU_BENCH_OPERATION("Clear", "`m.clear()`", Seeded, kFull, Clear, false),
    DOVINTU_BENCH_OPERATION("Destroy", "the map destroyed, full", Seeded, kFull, Destroy, false),
    {"CanaryKeys", "a reserved copy of the keys", Seeded, Start::kFull,
     dovintu_op_CanaryKeys_registry, dovintu_op_Keys_map, false,
     "the copy of the keys grows its list without reserve", Part::kPerEntry},
    {"CanaryClear", "`m.clear()`", Seeded, Start::kFull, dovintu_op_CanaryClear_registry,
     dovintu_op_Clear_map, false, "the erasure takes a lock twice", Part::kFixed},
    {"CanaryDestroy", "the map destroyed, full", Seeded, Start::kFull,
     dovintu_op_CanaryDestroy_registry, dovintu_op_Destroy_map, false,
     "the destruction takes a lock", Part::kFixed},
};
// Computed here, where the array's length is known; the header declares it without one, so sizeof
// would not compile elsewhere.
const std::size_t kOperationCount = sizeof kOperations / sizeof *kOperations;

}  // namespace dovintu_bench
