// SPDX-License-Identifier: MIT
//
// The registry's contract, through its public interface only.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;
using dovintu_test::Contents;
using Keys = std::vector<std::string>;

static_assert(!std::is_copy_constructible<Metrics>::value, "owns a mutex: not copyable");
static_assert(!std::is_copy_assignable<Metrics>::value, "owns a mutex: not copyable");
static_assert(!std::is_move_constructible<Metrics>::value, "owns a mutex: not movable");
static_assert(!std::is_move_assignable<Metrics>::value, "owns a mutex: not movable");
static_assert(
    std::is_same<decltype(std::declval<Metrics&>()[std::string()]), std::uint32_t&>::value,
    "lookup hands out the counter itself");

TEST(MetricsLookup, FreshRegistryIsEmpty) {
  Metrics metrics;
  EXPECT_TRUE(metrics.keys().empty());
}

TEST(MetricsLookup, ReadingANewKeyCreatesItAtZero) {
  Metrics metrics;
  EXPECT_EQ(metrics["access"], 0u);
  EXPECT_EQ(metrics["error"], 0u);
  EXPECT_EQ(metrics.keys(), (Keys{"access", "error"}));
}

TEST(MetricsLookup, PostIncrementHandsBackThePreviousValue) {
  Metrics metrics;
  EXPECT_EQ(metrics["access"]++, 0u);
  EXPECT_EQ(metrics["access"]++, 1u);
  EXPECT_EQ(metrics["access"], 2u);
  EXPECT_EQ(metrics.keys(), Keys{"access"});
}

TEST(MetricsLookup, ReferenceSurvivesManyInserts) {
  Metrics metrics;
  std::uint32_t& held = metrics["m.held"];
  held = 7;
  for (int i = 0; i < 20000; ++i) {
    // Keys on both sides of the held one, so the tree rebalances around it.
    metrics[(i % 2 ? "a." : "z.") + std::to_string(i)] = static_cast<std::uint32_t>(i);
  }
  EXPECT_EQ(&metrics["m.held"], &held);
  held += 1;
  EXPECT_EQ(metrics["m.held"], 8u);
  EXPECT_EQ(metrics.keys().size(), 20001u);
}

// Keys in the order the registry must list them: ascending, unsigned byte by byte, a proper prefix
// first, with no folding of case and no stop at NUL. Each entry says why it follows the one
// before it. The order is written out rather than sorted here, so that it means the same whether
// plain char is signed or unsigned.
struct OrderedKey {
  std::string key;
  const char* name;  // names the test of this key against the one before it
  const char* why;   // why it comes after the key before it
};

const OrderedKey kKeyOrder[] = {
    {"", "Empty", "first of all"},
    {std::string("\0", 1), "EmptyFirst", "the empty key before any other"},
    {"Access", "NulFirst", "NUL before any other byte"},
    {"Z", "UpperInByteOrder", "byte order within upper case"},
    {"a", "UpperBeforeLower", "upper case before lower"},
    {std::string("a\0", 2), "PrefixBeforeNul", "a proper prefix before a trailing NUL"},
    {std::string("a\0b", 3), "PrefixFirstWithNul", "a proper prefix first, NUL an ordinary byte"},
    {std::string("a\0c", 3), "NoStopAtNul", "no stop at NUL"},
    {"a\x01", "NulBeforeOne", "NUL before 1"},
    {"ab", "ControlBeforeLetters", "control bytes before letters"},
    {"abc", "PrefixFirst", "a proper prefix first"},
    {"ab\x80", "HighAfterAscii", "128 after ASCII"},
    {"ab\xff", "Byte255Last", "255 last"},
    {"access", "ByteNotLength", "byte by byte, not by length; case kept apart from Access"},
    {"a\x7f", "DelAfterLetters", "DEL after letters"},
    {"a\x80", "DelBefore128", "DEL before 128"},
    {"http", "FirstByteDecides", "the first byte decides"},
    {"http.errors", "DottedPrefixFirst", "a proper prefix first, dotted"},
    {"zzz", "FirstByteNotLength", "the first byte decides"},
    {"\x80", "HighByteLast", "a high byte after all ASCII"},
};

// Each key against the one before it, the later one inserted first.
class MetricsKeyOrder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MetricsKeyOrder, ListsKeysInByteOrder) {
  const OrderedKey& first = kKeyOrder[GetParam() - 1];
  const OrderedKey& second = kKeyOrder[GetParam()];
  SCOPED_TRACE(second.why);
  Metrics metrics;
  metrics[second.key] = 2;
  metrics[first.key] = 1;
  EXPECT_EQ(metrics.keys(), (Keys{first.key, second.key}));
  EXPECT_EQ(metrics[first.key], 1u);
  EXPECT_EQ(metrics[second.key], 2u);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MetricsKeyOrder,
                         ::testing::Range<std::size_t>(1, sizeof kKeyOrder / sizeof *kKeyOrder),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(kKeyOrder[info.param].name);
                         });

// Every key at once, inserted in reverse, listed as one sorted list of distinct keys.
TEST(MetricsKeyOrder, AllKeysTogetherSortAsOneList) {
  Keys expected;
  for (const OrderedKey& ordered : kKeyOrder) expected.push_back(ordered.key);
  Metrics metrics;
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) ++metrics[*it];
  EXPECT_EQ(metrics.keys(), expected);
}

TEST(MetricsSet, ReplacesEntriesAndNeverAdds) {
  Metrics metrics(CounterMap{{"a", 5}, {"b", 7}});
  std::uint32_t& b = metrics["b"];
  b = 8;
  metrics.set(CounterMap{{"b", 1}, {"c", 2}});
  EXPECT_EQ(Contents(metrics), (CounterMap{{"b", 1}, {"c", 2}}));
}

TEST(MetricsSet, EmptyMapEmptiesTheRegistry) {
  Metrics metrics(CounterMap{{"a", 5}, {"b", 7}});
  metrics.set(CounterMap{});
  EXPECT_TRUE(metrics.keys().empty());
}

TEST(MetricsSet, LvalueArgumentIsCopiedAndLeftAlone) {
  CounterMap replacement{{"x", 3}, {"y", 4}};
  Metrics metrics(CounterMap{{"w", 1}});
  metrics.set(replacement);
  EXPECT_EQ(replacement, (CounterMap{{"x", 3}, {"y", 4}}));
  replacement["x"] = 99;
  replacement["z"] = 1;
  ++metrics["y"];
  EXPECT_EQ(Contents(metrics), (CounterMap{{"x", 3}, {"y", 5}}));
  EXPECT_EQ(replacement, (CounterMap{{"x", 99}, {"y", 4}, {"z", 1}}));
}

TEST(MetricsSeed, SeededRegistryIsIndependentOfItsSeed) {
  CounterMap seed{{"", 1}, {"hits", 3}, {"misses", std::numeric_limits<std::uint32_t>::max()}};
  Metrics metrics(seed);
  EXPECT_EQ(Contents(metrics), seed);

  seed["hits"] = 9;
  seed["new"] = 1;
  seed.erase("");
  ++metrics["misses"];  // wraps
  metrics["other"];
  EXPECT_EQ(Contents(metrics), (CounterMap{{"", 1}, {"hits", 3}, {"misses", 0}, {"other", 0}}));
  EXPECT_EQ(seed.count("other"), 0u);
}

TEST(MetricsClear, RemovesEveryEntry) {
  Metrics metrics(CounterMap{{"a", 5}, {"b", 7}});
  metrics.clear();
  EXPECT_TRUE(metrics.keys().empty());
  EXPECT_EQ(metrics["a"], 0u);
  EXPECT_EQ(metrics.keys(), Keys{"a"});
}

TEST(MetricsClear, EmptyRegistryStaysEmpty) {
  Metrics metrics;
  metrics.clear();
  metrics.clear();
  EXPECT_TRUE(metrics.keys().empty());
}

// Two threads clear one registry at once, many times over. Run under ThreadSanitizer this fails on
// a clear that does not take the lock.
TEST(MetricsClear, TwoThreadsAtOnceBothComplete) {
  Metrics metrics;
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 64; ++i) metrics["key." + std::to_string(i)] = 1;
    std::thread first([&metrics] { metrics.clear(); });
    std::thread second([&metrics] { metrics.clear(); });
    first.join();
    second.join();
    ASSERT_TRUE(metrics.keys().empty()) << "round " << round;
  }
}

// A list already handed out never changes, whatever the registry or a later `keys` does: it
// is the caller's own, not a view of state kept inside the registry.
TEST(MetricsKeys, ReturnsAnIndependentCopy) {
  Metrics metrics(CounterMap{{"a", 1}, {"b", 2}});
  auto&& first = metrics.keys();
  metrics["c"];
  auto&& second = metrics.keys();
  metrics.clear();
  auto&& third = metrics.keys();
  EXPECT_EQ(first, (Keys{"a", "b"}));
  EXPECT_EQ(second, (Keys{"a", "b", "c"}));
  EXPECT_TRUE(third.empty());
  first.push_back("extra");  // the caller may change its own list
  EXPECT_EQ(first, (Keys{"a", "b", "extra"}));
  EXPECT_TRUE(metrics.keys().empty());
}

}  // namespace
