// SPDX-License-Identifier: MIT
//
// The peers' sides of the workload's operations, and the states they start from, which are the
// workload's own (workload.cpp).
#include "peers.h"

#include <algorithm>
#include <utility>

namespace dovintu_bench {

LockedMap::LockedMap(const Map& seed) : map_(seed) {}

LockedMap::LockedMap(Map&& seed) : map_(std::move(seed)) {}

std::uint32_t LockedMap::Increment(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ++map_[key];
}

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

void LockedMap::Set(Map&& entries) {
  const std::lock_guard<std::mutex> lock(mutex_);
  map_ = std::move(entries);
}

void LockedMap::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  map_.clear();
}

PeerScene::PeerScene(const Fixture& f) : fixture(f), unordered_seed(f.seed.begin(), f.seed.end()) {}

namespace {

void Empty(PeerScene& s) {
  s.unordered.reset();
  s.locked.reset();
  s.unordered_source.clear();
  s.locked_source.clear();
  s.lookups = nullptr;
  s.list = std::vector<std::string>();
}

void UnconstructedWithSource(PeerScene& s) {
  Empty(s);
  s.unordered_source = s.unordered_seed;
  s.locked_source = s.fixture.seed;
}

void EmptyWithSource(PeerScene& s) {
  UnconstructedWithSource(s);
  s.unordered.emplace();
  s.locked.emplace();
}

void Seeded(PeerScene& s) {
  Empty(s);
  s.unordered.emplace(s.unordered_seed);
  s.locked.emplace(s.fixture.seed);
}

void SeededToHit(PeerScene& s) {
  Seeded(s);
  s.lookups = &s.fixture.hits;
}

void SeededToInsert(PeerScene& s) {
  Seeded(s);
  s.lookups = &s.fixture.misses;
}

void SeededWithSource(PeerScene& s) {
  Seeded(s);
  s.unordered_source = s.unordered_seed;
  s.locked_source = s.fixture.seed;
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
  std::sort(list.begin(), list.end());
  s.list = std::move(list);
  Keep(s.list.data());
}

void KeysLocked(PeerScene& s) {
  s.list = s.locked->Keys();
  Keep(s.list.data());
}

void ConstructCopyUnordered(PeerScene& s) { s.unordered.emplace(s.unordered_seed); }
void ConstructCopyLocked(PeerScene& s) { s.locked.emplace(s.fixture.seed); }
void ConstructMoveUnordered(PeerScene& s) { s.unordered.emplace(std::move(s.unordered_source)); }
void ConstructMoveLocked(PeerScene& s) { s.locked.emplace(std::move(s.locked_source)); }
void SetCopyUnordered(PeerScene& s) { *s.unordered = s.unordered_seed; }
void SetCopyLocked(PeerScene& s) { s.locked->Set(s.fixture.seed); }
void SetMoveUnordered(PeerScene& s) { *s.unordered = std::move(s.unordered_source); }
void SetMoveLocked(PeerScene& s) { s.locked->Set(std::move(s.locked_source)); }
void ClearUnordered(PeerScene& s) { s.unordered->clear(); }
void ClearLocked(PeerScene& s) { s.locked->Clear(); }
void DestroyUnordered(PeerScene& s) { s.unordered.reset(); }
void DestroyLocked(PeerScene& s) { s.locked.reset(); }

}  // namespace

#define DOVINTU_BENCH_PEER_OPERATION(name, prepare, Sides) \
  { name, prepare, Sides##Unordered, Sides##Locked }

const PeerOperation kPeerOperations[] = {
    DOVINTU_BENCH_PEER_OPERATION("LookupHit", SeededToHit, Lookup),
    DOVINTU_BENCH_PEER_OPERATION("LookupInsert", SeededToInsert, Lookup),
    DOVINTU_BENCH_PEER_OPERATION("Keys", Seeded, Keys),
    DOVINTU_BENCH_PEER_OPERATION("ConstructCopy", Empty, ConstructCopy),
    DOVINTU_BENCH_PEER_OPERATION("ConstructMove", UnconstructedWithSource, ConstructMove),
    DOVINTU_BENCH_PEER_OPERATION("SetCopy", Seeded, SetCopy),
    DOVINTU_BENCH_PEER_OPERATION("SetMoveEmpty", EmptyWithSource, SetMove),
    DOVINTU_BENCH_PEER_OPERATION("SetMoveFull", SeededWithSource, SetMove),
    DOVINTU_BENCH_PEER_OPERATION("Clear", Seeded, Clear),
    DOVINTU_BENCH_PEER_OPERATION("Destroy", Seeded, Destroy),
};
const std::size_t kPeerOperationCount = sizeof kPeerOperations / sizeof *kPeerOperations;

}  // namespace dovintu_bench
