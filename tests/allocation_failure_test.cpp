// SPDX-License-Identifier: MIT
//
// What each operation guarantees when memory runs out. The global allocator is replaced by one that
// counts allocations and, when armed, throws std::bad_alloc once a budget is spent. Each operation
// runs with a budget of 0, 1, 2, ... allocations until it succeeds, and after every failure the
// registry is compared with its state before the call. The budget is disarmed before any
// assertion: GoogleTest allocates too.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

long budget = -1;  // allocations left before the next one fails; -1 when disarmed
long allocations = 0;
long live = 0;

// Counts what `operation` allocates, with no failure armed.
struct Tally {
  long allocations;
  long live;
};

template <typename Operation>
Tally Count(Operation operation) {
  const long allocations_before = allocations;
  const long live_before = live;
  operation();
  return {allocations - allocations_before, live - live_before};
}

}  // namespace

// Every form of the global allocator is replaced, so that whatever the standard library or
// GoogleTest allocates with one form it frees with its partner (a sanitizer reports a block from
// its own allocator freed by ours). Kept out of line: once inlined into a caller, the malloc and
// free inside would be paired by the optimiser with the caller's new and delete and reported as
// mismatched.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (budget == 0) throw std::bad_alloc();
  if (budget > 0) --budget;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++allocations;
  ++live;
  return block;
}
__attribute__((noinline)) void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

#if defined(__cpp_aligned_new)
// Over-aligned blocks come from the same counted allocation, with the start of the underlying
// block kept just before the aligned one.
void* operator new(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  char* raw = static_cast<char*>(::operator new(size + align + sizeof(void*)));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw + sizeof(void*));
  char* block = raw + sizeof(void*) + ((align - first % align) % align);
  std::memcpy(block - sizeof(void*), &raw, sizeof raw);
  return block;
}
void operator delete(void* block, std::align_val_t) noexcept {
  if (block == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof raw);
  ::operator delete(raw);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ::operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return ::operator new(size, alignment, std::nothrow);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  ::operator delete(block, alignment);
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
  ::operator delete(block, alignment);
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
  ::operator delete(block, alignment);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  ::operator delete(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  ::operator delete(block, alignment);
}
#endif

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;
using dovintu_test::Contents;

// Keys of 29 bytes, so that every copy of one allocates (short strings live in place).
std::string LongKey(int i) { return "service.endpoint." + std::to_string(1000 + i) + ".latency"; }

CounterMap LongMap(int first, int count) {
  CounterMap map;
  for (int i = first; i < first + count; ++i) map[LongKey(i)] = static_cast<std::uint32_t>(i * 7);
  return map;
}

// What the standard library allocates for the pieces the registry is built from, measured here
// rather than assumed, so that the expected failure points hold for any standard library. Each
// is measured on what the registry itself allocates and keeps: a compiler may remove a new and
// delete pair it can see (a copy made and dropped in this file), never one whose block outlives
// the count in the registry or in a list handed back by it.
struct Costs {
  long entry;  // one map entry: its node and its key's buffer
  long key;    // one key copied into a list
  long list;   // a key list's own buffer
};

Costs Measure() {
  Metrics one;
  const std::string key = LongKey(0);
  const long entry = Count([&] { one[key] = 1; }).allocations;
  Metrics two(LongMap(0, 2));
  std::vector<std::string> kept;
  const long keys_of_one = Count([&] { kept = one.keys(); }).allocations;
  const long keys_of_two = Count([&] { kept = two.keys(); }).allocations;
  return {entry, keys_of_two - keys_of_one, 2 * keys_of_one - keys_of_two};
}

// The registry every case starts from, and what the cases hand it; built before any budget is
// armed.
const CounterMap& Start() {
  static const CounterMap map = LongMap(0, 8);
  return map;
}
const CounterMap& Replacement() {  // shares four keys with Start()
  static const CounterMap map = LongMap(4, 8);
  return map;
}
const std::string& NewKey() {
  static const std::string key = LongKey(100);
  return key;
}

// One operation under allocation failure: how many of its allocations can fail (each one in turn
// must leave the registry as it was and leak nothing), and what the registry holds once it runs.
struct FailureCase {
  const char* name;
  void (*operation)(Metrics& metrics);
  long (*failure_points)(const Costs& costs);
  CounterMap (*after)();
};

std::vector<std::string> kept_list;  // where `keys` puts its list, so the list is really built

const FailureCase kFailureCases[] = {
    {"LookupOfANewKey", [](Metrics& metrics) { metrics[NewKey()] = 1; },
     [](const Costs& costs) { return costs.entry; },
     [] {
       CounterMap after = Start();
       after[NewKey()] = 1;
       return after;
     }},
    {"Keys", [](Metrics& metrics) { kept_list = metrics.keys(); },
     [](const Costs& costs) { return costs.list + 8 * costs.key; }, [] { return Start(); }},
    {"ConstructorFromAMap", [](Metrics&) { Metrics other(Start()); },
     [](const Costs& costs) { return 8 * costs.entry; }, [] { return Start(); }},
    {"SetFromAnLvalue", [](Metrics& metrics) { metrics.set(Replacement()); },
     [](const Costs& costs) { return 8 * costs.entry; }, [] { return Replacement(); }},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs the operation with a budget of 0, 1, 2, ... allocations until it completes; after each
// failure (with the allocator disarmed) the registry must be as it was and nothing may leak.
TEST_P(AllocationFailure, EachFailureLeavesTheRegistryAsItWas) {
  const FailureCase& c = GetParam();
  const Costs costs = Measure();
  ASSERT_GE(costs.key, 1) << "keys this long must allocate, or nothing here can fail";
  Metrics metrics(Start());
  NewKey();
  Replacement();
  long failures = 0;
  for (;; ++failures) {
    const long live_before = live;
    budget = failures;
    try {
      c.operation(metrics);
      budget = -1;
      break;
    } catch (const std::bad_alloc&) {
      budget = -1;
    }
    const long leaked = live - live_before;
    SCOPED_TRACE("allocation " + std::to_string(failures) + " failed");
    EXPECT_EQ(leaked, 0);
    ASSERT_EQ(Contents(metrics), Start());
  }
  EXPECT_EQ(failures, c.failure_points(costs));
  EXPECT_EQ(Contents(metrics), c.after());
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// Allocation counts that pin down the copies each operation makes.
class AllocationCount : public ::testing::Test {
 protected:
  const CounterMap map = LongMap(0, 32);
  const Costs costs = Measure();
  const long one_copy = 32 * costs.entry;  // a map's copy is a copy of each of its entries
};

TEST_F(AllocationCount, ConstructingFromAMapCopiesItOnce) {
  EXPECT_EQ(Count([this] { Metrics metrics(map); }).allocations, one_copy);
  CounterMap moved = map;
  EXPECT_EQ(Count([&moved] { Metrics metrics(std::move(moved)); }).allocations, 0);
}

TEST_F(AllocationCount, SetFromAnLvalueCopiesItOnceAndFromAnRvalueNotAtAll) {
  Metrics metrics(LongMap(100, 16));
  EXPECT_EQ(Count([&] { metrics.set(map); }).allocations, one_copy);
  CounterMap moved = LongMap(200, 16);
  const Tally tally = Count([&] { metrics.set(std::move(moved)); });
  EXPECT_EQ(tally.allocations, 0);
  EXPECT_EQ(tally.live, -one_copy) << "the replaced entries are released";
}

TEST_F(AllocationCount, KeysAllocatesTheListOnceAndABufferPerKey) {
  Metrics metrics(map);
  std::vector<std::string> list;
  EXPECT_EQ(Count([&] { list = metrics.keys(); }).allocations, costs.list + 32 * costs.key);
}

TEST_F(AllocationCount, LookupOfAnExistingKeyAllocatesNothing) {
  Metrics metrics(map);
  const std::string key = LongKey(5);
  EXPECT_EQ(Count([&] { ++metrics[key]; }).allocations, 0);
}

}  // namespace
