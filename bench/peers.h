// SPDX-License-Identifier: MIT
//
// What a user weighs against the registry, for the benchmark to time beside it: each operation of
// the workload done as a user of that choice writes it, on the same keys.
//   unordered  a std::unordered_map, its keys collected and then sorted for `keys`;
//   locked     a std::map behind a std::mutex that every call on it takes.
// Only the benchmark reads them: the performance guard never sees this file.
#ifndef DOVINTU_BENCH_PEERS_H_
#define DOVINTU_BENCH_PEERS_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "workload.h"

namespace dovintu_bench {

using Unordered = std::unordered_map<std::string, std::uint32_t>;

// A map shared between threads the plain way. Construction and destruction take no lock: no
// other thread can reach an object then.
class LockedMap {
 public:
  LockedMap() = default;
  explicit LockedMap(const Map& seed);
  explicit LockedMap(Map&& seed);
  std::uint32_t Increment(const std::string& key);  // ++m[key]
  std::vector<std::string> Keys() const;
  void Set(const Map& entries);
  void Set(Map&& entries);
  void Clear();

 private:
  friend const char* UnlockedPeerOperation();
  mutable std::mutex mutex_;
  Map map_;
};

enum class Peer { kUnordered, kLocked };

// The peers' objects, prepared by a PeerOperation as Scene is by an Operation: only the peer
// `made` (as the benchmark makes only the side it times), and what the operation works on.
struct PeerScene {
  PeerScene(const Fixture& f, Peer made);
  ~PeerScene();
  PeerScene(const PeerScene&) = delete;
  PeerScene& operator=(const PeerScene&) = delete;
  const Fixture& fixture;
  const Peer peer;
  // The fixture's seed as an unordered map's user holds it (UnorderedSeedOf); made only for the
  // unordered peer, so that the locked one's heap is the bare map's.
  const Unordered* const unordered_seed;
  std::optional<Unordered> unordered;
  Unordered unordered_source;
  std::optional<LockedMap> locked;
  Map locked_source;
  const std::vector<std::string>* lookups = nullptr;
  std::vector<std::string> list;
};

using PeerStep = void (*)(PeerScene&);

struct PeerOperation {
  const char* name;  // the workload's Operation it mirrors
  PeerStep prepare;
  PeerStep unordered;
  PeerStep locked;
  bool locks;  // whether the locked side takes the map's lock (all but construction, destruction)
};

// One for each operation of the workload but the guard's canaries; the benchmark fails when the
// two lists differ.
extern const PeerOperation kPeerOperations[];
extern const std::size_t kPeerOperationCount;

// The fixture's seed as an unordered map, made at the first call for it and kept.
const Unordered& UnorderedSeedOf(const Fixture& f);

// The first operation whose locked side runs to its end while another thread holds the map's
// lock, at 16 keys; null when each waits for it.
const char* UnlockedPeerOperation();

}  // namespace dovintu_bench

#endif  // DOVINTU_BENCH_PEERS_H_
