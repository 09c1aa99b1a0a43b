// SPDX-License-Identifier: MIT
//
// The peers' sides of the workload's operations, and the states they start from, which are the
// workload's own (workload.cpp).
#include "peers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace dovintu_bench {

LockedMap::LockedMap(const Map& seed) : map_(seed) {}

LockedMap::LockedMap(Map&& seed) : map_(std::move(seed)) {}

// The count is returned by value, so the caller holds no reference into the map once the lock
// goes. A key not yet present starts at 0 and comes back as 1.
std::uint32_t LockedMap::Increment(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ++map_[key];
}

// The list is a full copy made under the lock. A std::map iterates in key order, so no sort is
// needed here, unlike in KeysUnordered.
std::vector<std::string> LockedMap::Keys() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> list;
  list.reserve(map_.size());
  for (const auto& entry : map_) list.push_back(entry.first);
  return list;
}

void LockedMap::Set(const Map& entries) {
  const std::lock_guard<std::mutex> lock(mutex_);
  map_ = entries;
}

// The replaced entries are freed inside the assignment, so that cost falls under the lock too.
void LockedMap::Set(Map&& entries) {
  const std::lock_guard<std::mutex> lock(mutex_);
  map_ = std::move(entries);
}

void LockedMap::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  map_.clear();
}

// The cache is keyed by the fixture's address, so a fixture must stay where it is for as long as
// its seed is used. Each seed sits behind a unique_ptr and is never dropped, so the returned
// reference stays valid as the cache grows. Nothing locks the cache: call this from one thread at
// a time.
const Unordered& UnorderedSeedOf(const Fixture& f) {
  static std::map<const Fixture*, std::unique_ptr<Unordered>> cache;
  std::unique_ptr<Unordered>& seed = cache[&f];
  if (!seed) seed.reset(new Unordered(f.seed.begin(), f.seed.end()));
  return *seed;
}

PeerScene::PeerScene(const Fixture& f, Peer made)
    : fixture(f),
      peer(made),
      unordered_seed(made == Peer::kUnordered ? &UnorderedSeedOf(f) : nullptr) {}

namespace {

// Every preparation starts here, so a scene can be prepared again. Null lookups tell the
// benchmark's Once that the operation walks no keys.
void Empty(PeerScene& s) {
  s.unordered.reset();
  s.locked.reset();
  s.unordered_source.clear();
  s.locked_source.clear();
  s.lookups = nullptr;
  // Assigning a new vector gives the old storage back, where clear() would keep its capacity.
  s.list = std::vector<std::string>();
}

// The move operations consume their source, so each scene gets a copy of its own and the shared
// seed stays whole.
void Source(PeerScene& s) {
  if (s.peer == Peer::kUnordered) {
    s.unordered_source = *s.unordered_seed;
  } else {
    s.locked_source = s.fixture.seed;
  }
}

// A LockedMap holds a mutex and can be neither copied nor moved, hence emplace, which builds it in
// place.
void Construct(PeerScene& s, bool seeded) {
  if (s.peer == Peer::kUnordered) {
    seeded ? s.unordered.emplace(*s.unordered_seed) : s.unordered.emplace();
  } else {
    seeded ? s.locked.emplace(s.fixture.seed) : s.locked.emplace();
  }
}

}  // namespace

// In the workload's order (Scene's destructor).
PeerScene::~PeerScene() { Empty(*this); }

namespace {

void UnconstructedWithSource(PeerScene& s) {
  Empty(s);
  Source(s);
}

void EmptyWithSource(PeerScene& s) {
  Empty(s);
  Construct(s, false);
  Source(s);
}

void Seeded(PeerScene& s) {
  Empty(s);
  Construct(s, true);
}

void SeededToHit(PeerScene& s) {
  Seeded(s);
  // Set after Seeded, whose call to Empty nulls it.
  s.lookups = &s.fixture.hits;
}

void SeededToInsert(PeerScene& s) {
  Seeded(s);
  s.lookups = &s.fixture.misses;
}

// The map made before its source, as the workload makes the bare map's.
void SeededWithSource(PeerScene& s) {
  Seeded(s);
  Source(s);
}

void LookupUnordered(PeerScene& s) {
  Unordered& m = *s.unordered;
  for (const std::string& key : *s.lookups) Keep(++m[key]);
}

void LookupLocked(PeerScene& s) {
  LockedMap& m = *s.locked;
  for (const std::string& key : *s.lookups) Keep(m.Increment(key));
}

void KeysUnordered(PeerScene& s) {
  const Unordered& m = *s.unordered;
  std::vector<std::string> list;
  list.reserve(m.size());
  for (const auto& entry : m) list.push_back(entry.first);
  // Hash order is unspecified; the sort gives the key order that the locked side gets from its
  // map.
  std::sort(list.begin(), list.end());
  s.list = std::move(list);
  Keep(s.list.data());
}

void KeysLocked(PeerScene& s) {
  s.list = s.locked->Keys();
  Keep(s.list.data());
}

// The preparations of the four Construct sides leave the optional empty, so emplace only
// constructs and no old map's destruction is timed.
void ConstructCopyUnordered(PeerScene& s) { s.unordered.emplace(*s.unordered_seed); }
void ConstructCopyLocked(PeerScene& s) { s.locked.emplace(s.fixture.seed); }
void ConstructMoveUnordered(PeerScene& s) { s.unordered.emplace(std::move(s.unordered_source)); }
void ConstructMoveLocked(PeerScene& s) { s.locked.emplace(std::move(s.locked_source)); }
void SetCopyUnordered(PeerScene& s) { *s.unordered = *s.unordered_seed; }
void SetCopyLocked(PeerScene& s) { s.locked->Set(s.fixture.seed); }
void SetMoveUnordered(PeerScene& s) { *s.unordered = std::move(s.unordered_source); }
void SetMoveLocked(PeerScene& s) { s.locked->Set(std::move(s.locked_source)); }
void ClearUnordered(PeerScene& s) { s.unordered->clear(); }
void ClearLocked(PeerScene& s) { s.locked->Clear(); }
void DestroyUnordered(PeerScene& s) { s.unordered.reset(); }
void DestroyLocked(PeerScene& s) { s.locked.reset(); }

}  // namespace

// Pastes the two function names from one stem: Lookup gives LookupUnordered and LookupLocked, so a
// new row needs both.
#define DOVINTU_BENCH_PEER_OPERATION(name, prepare, Sides, locks) \
  { name, prepare, Sides##Unordered, Sides##Locked, locks }

// PeerOf in metrics_bench.cpp matches rows to the workload by name. SetMoveEmpty and SetMoveFull
// run the same sides and differ only in what is prepared.
const PeerOperation kPeerOperations[] = {
    DOVINTU_BENCH_PEER_OPERATION("LookupHit", SeededToHit, Lookup, true),
    DOVINTU_BENCH_PEER_OPERATION("LookupInsert", SeededToInsert, Lookup, true),
    DOVINTU_BENCH_PEER_OPERATION("Keys", Seeded, Keys, true),
    DOVINTU_BENCH_PEER_OPERATION("ConstructCopy", Empty, ConstructCopy, false),
    DOVINTU_BENCH_PEER_OPERATION("ConstructMove", UnconstructedWithSource, ConstructMove, false),
    DOVINTU_BENCH_PEER_OPERATION("SetCopy", Seeded, SetCopy, true),
    DOVINTU_BENCH_PEER_OPERATION("SetMoveEmpty", EmptyWithSource, SetMove, true),
    DOVINTU_BENCH_PEER_OPERATION("SetMoveFull", SeededWithSource, SetMove, true),
    DOVINTU_BENCH_PEER_OPERATION("Clear", Seeded, Clear, true),
    DOVINTU_BENCH_PEER_OPERATION("Destroy", Seeded, Destroy, false),
};
const std::size_t kPeerOperationCount = sizeof kPeerOperations / sizeof *kPeerOperations;

const char* UnlockedPeerOperation() {
  // Every side that locks at once, each on a scene whose lock this thread holds: a side that
  // waits cannot end; one that does not ends in microseconds at 16 keys.
  std::vector<std::unique_ptr<PeerScene>> scenes;
  // Declared after scenes, so that these locks are destroyed before the mutexes they refer to.
  std::vector<std::unique_lock<std::mutex>> holds;
  std::vector<std::thread> sides;
  // Indexed by operation, while scenes, holds and sides have entries only for the rows that lock.
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[kPeerOperationCount]);
  for (std::size_t n = 0; n < kPeerOperationCount; ++n) {
    done[n] = false;
    const PeerOperation& op = kPeerOperations[n];
    // Construction has no map yet whose mutex could be held, and destruction would destroy a held
    // one.
    if (!op.locks) continue;
    // Held by pointer because the threads keep references to the scenes while this vector grows.
    scenes.emplace_back(new PeerScene(FixtureOf(16), Peer::kLocked));
    PeerScene& scene = *scenes.back();
    op.prepare(scene);
    // Taken after prepare, which makes the LockedMap anew, and before the thread starts, which
    // could otherwise finish without ever meeting a held lock.
    holds.emplace_back(scene.locked->mutex_);
    sides.emplace_back([&op, &scene, &done, n] {
      op.locked(scene);
      done[n] = true;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const char* unlocked = nullptr;
  // Read while the locks are still held: once they are released every side ends and sets its flag.
  for (std::size_t n = 0; n < kPeerOperationCount && unlocked == nullptr; ++n) {
    if (done[n]) unlocked = kPeerOperations[n].name;
  }
  // Must precede the joins, since the waiting sides cannot end until this thread lets their locks
  // go.
  holds.clear();
  for (std::thread& side : sides) side.join();
  return unlocked;
}

}  // namespace dovintu_bench
