// SPDX-License-Identifier: MIT
//
// dovintu::Metrics: an in-process registry of named unsigned 32-bit event counters.
//
// Each distinct key (any byte string, the empty one included) owns exactly one counter. Keys are
// compared exactly and kept in ascending order, byte by byte as unsigned values, a proper prefix
// before the longer key. A counter comes into being, at 0, the first time its key is looked up;
// callers count by incrementing through the reference that `operator[]` returns, and the counter
// wraps modulo 2^32.
//
//   dovintu::Metrics metrics;
//   ++metrics["requests"];
//   std::uint32_t errors = metrics["errors"];  // creates "errors" at 0
//
// Threads: only `clear` takes the object's mutex, so two `clear` calls never overlap. Every other
// pair of calls on one object, and every access made through a returned reference, must be
// serialised by the caller.
//
// Allocation failure: every operation that allocates reports it by letting std::bad_alloc
// propagate, and each then leaves the registry as it was before the call.
#ifndef DOVINTU_METRICS_H_
#define DOVINTU_METRICS_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The release this header belongs to. The build reads its version from these lines.
#define DOVINTU_VERSION_MAJOR 1
#define DOVINTU_VERSION_MINOR 1
#define DOVINTU_VERSION_PATCH 0

// DOVINTU_API marks what a shared build of the library exports. The build defines DOVINTU_SHARED
// for a shared library and its consumers, and DOVINTU_BUILDING while compiling the library itself;
// a static build defines neither and the macro is empty.
#if !defined(DOVINTU_SHARED)
#define DOVINTU_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(DOVINTU_BUILDING)
#define DOVINTU_API __declspec(dllexport)
#else
#define DOVINTU_API __declspec(dllimport)
#endif
#else
#define DOVINTU_API __attribute__((visibility("default")))
#endif

namespace dovintu {

// An ordered map from key to counter; the registry's storage and its seeding and replacement type.
using CounterMap = std::map<std::string, std::uint32_t>;

class DOVINTU_API Metrics {
 public:
  // Constructs an empty registry.
  Metrics();

  // Constructs a registry holding exactly the entries of `seed`. The caller's map is copied once
  // into the parameter (or moved, for an rvalue) and never referred to again.
  //
  // Throws std::bad_alloc if that copy fails; no object results and nothing leaks.
  explicit Metrics(CounterMap seed);

  // The registry owns a mutex, so it can be neither copied nor moved.
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // Returns a reference to the counter of `key`, first inserting an entry for it with counter 0
  // if there is none. Reading a key therefore creates it. O(log n).
  //
  // The reference stays valid while other keys are inserted; it is invalidated when its entry is
  // removed by `clear`, by `set` or by destruction of the registry.
  //
  // Throws std::bad_alloc if the new entry cannot be allocated; no entry is added then.
  std::uint32_t& operator[](const std::string& key) { return counters[key]; }

  // Replaces every entry with those of `replacement`: keys absent from it disappear, keys in both
  // take its counter (replaced, never added), keys only in it appear. Invalidates every reference
  // obtained from `operator[]`.
  //
  // An lvalue argument is copied once, into the parameter, before the registry is touched; the
  // copy is then swapped into place, which cannot fail, and the old entries are released when
  // the parameter is destroyed. So a std::bad_alloc leaves the registry exactly as it was. An
  // rvalue argument is moved, which allocates nothing with libstdc++ and libc++ (the standard
  // leaves whether a map's move allocates to the library).
  void set(CounterMap replacement) { counters.swap(replacement); }

  // Removes every entry, holding the object's mutex for the whole erasure. Invalidates every
  // reference obtained from `operator[]`.
  //
  // Throws std::system_error carrying the error number of the failed lock if the mutex cannot be
  // acquired; no entry is removed then.
  void clear();

  // Returns a copy of every key, in ascending key order. The list belongs to the caller and is
  // unaffected by later changes to the registry. Allocates the list once and copies each key.
  //
  // Throws std::bad_alloc if that fails; the partial list is released, the registry unchanged.
  std::vector<std::string> keys();

 private:
  std::mutex mtx;
  CounterMap counters;
};

}  // namespace dovintu

#endif  // DOVINTU_METRICS_H_
