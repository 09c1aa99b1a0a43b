// SPDX-License-Identifier: MIT
//
// The registry's contract, through its public interface only.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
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

TEST(MetricsLookup, CounterWrapsModulo2To32) {
  Metrics metrics;
  std::uint32_t& counter = metrics["wrap"];
  counter = std::numeric_limits<std::uint32_t>::max();
  ++counter;
  EXPECT_EQ(metrics["wrap"], 0u);
  --metrics["wrap"];
  EXPECT_EQ(metrics["wrap"], std::numeric_limits<std::uint32_t>::max());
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

// Pairs of distinct keys in the order the registry must list them: ascending, unsigned byte by
// byte, a proper prefix first, with no folding of case and no stop at NUL.
struct OrderCase {
  const char* what;
  std::string first;
  std::string second;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class MetricsKeyOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MetricsKeyOrder, ListsKeysInByteOrder) {
  const OrderCase& c = GetParam();
  ASSERT_NE(c.first, c.second);
  Metrics metrics;
  metrics[c.second] = 2;  // inserted first, listed second
  metrics[c.first] = 1;
  EXPECT_EQ(metrics.keys(), (Keys{c.first, c.second}));
  EXPECT_EQ(metrics[c.first], 1u);
  EXPECT_EQ(metrics[c.second], 2u);
}

const OrderCase kOrderCases[] = {
    {"empty key first of all", "", std::string("\0", 1)},
    {"empty before letters", "", "a"},
    {"case is kept apart", "Access", "access"},
    {"upper case before lower", "Z", "a"},
    {"prefix first", "ab", "abc"},
    {"prefix first, dotted", "http", "http.errors"},
    {"NUL is an ordinary byte", std::string("a\0b", 3), std::string("a\0c", 3)},
    {"prefix before trailing NUL", "a", std::string("a\0", 2)},
    {"NUL before any other byte", std::string("a\0", 2), "a\x01"},
    {"DEL before 128", "a\x7f", "a\x80"},
    {"128 and above after ASCII", "abc", "ab\x80"},
    {"255 last", "ab\x80", "ab\xff"},
    {"high byte after all ASCII", "zzz", "\x80"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MetricsKeyOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                                 (*p >= '0' && *p <= '9')) {
                               name += *p;
                             }
                           }
                           return name;
                         });

// Every key of the cases above at once, inserted in reverse, listed in this order. The list is
// written out rather than sorted here, so that it means the same whether plain char is signed or
// unsigned.
TEST(MetricsKeyOrder, AllCasesTogetherSortAsOneList) {
  const Keys expected{"",
                      std::string("\0", 1),
                      "Access",
                      "Z",
                      "a",
                      std::string("a\0", 2),
                      std::string("a\0b", 3),
                      std::string("a\0c", 3),
                      "a\x01",
                      "ab",
                      "abc",
                      "ab\x80",
                      "ab\xff",
                      "access",
                      "a\x7f",
                      "a\x80",
                      "http",
                      "http.errors",
                      "zzz",
                      "\x80"};
  Metrics metrics;
  for (const OrderCase& c : kOrderCases) {
    ++metrics[c.second];
    ++metrics[c.first];
  }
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
