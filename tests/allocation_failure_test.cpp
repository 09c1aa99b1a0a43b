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
#include <functional>
#include <new>
#include <string>
#include <vector>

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

// Kept out of line: once inlined into a caller, the malloc and free inside would be paired by the
// optimiser with the caller's new and delete and reported as mismatched.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (budget == 0) throw std::bad_alloc();
  if (budget > 0) --budget;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++allocations;
  ++live;
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
__attribute__((noinline)) void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;

// Keys of 16 bytes or more, so that every copy of one allocates (short strings live in place).
std::string LongKey(int i) { return "service.endpoint." + std::to_string(1000 + i) + ".latency"; }

CounterMap LongMap(int first, int count) {
  CounterMap map;
  for (int i = first; i < first + count; ++i) map[LongKey(i)] = static_cast<std::uint32_t>(i * 7);
  return map;
}

CounterMap Contents(Metrics& metrics) {
  CounterMap contents;
  for (const std::string& key : metrics.keys()) contents[key] = metrics[key];
  return contents;
}

// Runs `operation` with a budget of 0, 1, 2, ... allocations until it completes. After each
// failure, `check` judges what is left (with the allocator disarmed) given the live-allocation
// count's change across the failed call. Returns how many failures were seen.
int FailEachAllocationInTurn(const std::function<void()>& operation,
                             const std::function<void(long leaked)>& check) {
  for (int failures = 0;; ++failures) {
    const long live_before = live;
    budget = failures;
    try {
      operation();
      budget = -1;
      return failures;
    } catch (const std::bad_alloc&) {
      budget = -1;
    }
    const long leaked = live - live_before;
    SCOPED_TRACE("allocation " + std::to_string(failures) + " failed");
    check(leaked);
    if (::testing::Test::HasFatalFailure()) return failures;
  }
}

TEST(AllocationFailure, LookupOfANewKeyAddsNothing) {
  Metrics metrics(LongMap(0, 8));
  const CounterMap before = Contents(metrics);
  const std::string key = LongKey(100);
  const int failures = FailEachAllocationInTurn([&] { metrics[key] = 1; },
                                                [&](long leaked) {
                                                  EXPECT_EQ(leaked, 0);
                                                  EXPECT_EQ(Contents(metrics), before);
                                                });
  EXPECT_EQ(failures, 2) << "a new entry costs a node and a key buffer";
  CounterMap after = before;
  after[key] = 1;
  EXPECT_EQ(Contents(metrics), after);
}

TEST(AllocationFailure, KeysLeavesTheRegistryAndLeaksNothing) {
  Metrics metrics(LongMap(0, 8));
  const CounterMap before = Contents(metrics);
  std::vector<std::string> list;
  const int failures = FailEachAllocationInTurn([&] { list = metrics.keys(); },
                                                [&](long leaked) {
                                                  EXPECT_EQ(leaked, 0);
                                                  EXPECT_TRUE(list.empty());
                                                  EXPECT_EQ(Contents(metrics), before);
                                                });
  EXPECT_EQ(failures, 9);
  EXPECT_EQ(list.size(), 8u);
}

TEST(AllocationFailure, ConstructorFromAMapPropagatesAndLeaksNothing) {
  const CounterMap seed = LongMap(0, 8);
  const int failures = FailEachAllocationInTurn(
      [&] {
        Metrics metrics(seed);
        budget = -1;
        EXPECT_EQ(Contents(metrics), seed);
      },
      [](long leaked) { EXPECT_EQ(leaked, 0); });
  EXPECT_EQ(failures, 16) << "one copy of the seed: a node and a key buffer per entry";
}

TEST(AllocationFailure, SetLeavesTheRegistryExactlyAsItWas) {
  Metrics metrics(LongMap(0, 8));
  const CounterMap before = Contents(metrics);
  const CounterMap replacement = LongMap(4, 8);  // shares four keys with the registry
  const int failures = FailEachAllocationInTurn([&] { metrics.set(replacement); },
                                                [&](long leaked) {
                                                  EXPECT_EQ(leaked, 0);
                                                  ASSERT_EQ(Contents(metrics), before);
                                                });
  EXPECT_EQ(failures, 16);
  EXPECT_EQ(Contents(metrics), replacement);
}

// Allocation counts that pin down the copies each operation makes.
class AllocationCount : public ::testing::Test {
 protected:
  const CounterMap map = LongMap(0, 32);
  const long one_copy = Count([this] { CounterMap copy(map); }).allocations;
};

TEST_F(AllocationCount, OneCopyOfALongMapIsANodeAndABufferPerEntry) { EXPECT_EQ(one_copy, 64); }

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
  EXPECT_EQ(Count([&] { list = metrics.keys(); }).allocations, 1 + 32);
}

TEST_F(AllocationCount, LookupOfAnExistingKeyAllocatesNothing) {
  Metrics metrics(map);
  const std::string key = LongKey(5);
  EXPECT_EQ(Count([&] { ++metrics[key]; }).allocations, 0);
}

}  // namespace
