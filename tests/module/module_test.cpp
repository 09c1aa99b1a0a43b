// SPDX-License-Identifier: MIT
//
// The registry's contract through `import dovintu;`: creation on lookup, key order, `set`,
// `clear`, `keys` and seeding, plus the module and the header naming the same entities.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

import dovintu;

// header_side.cpp, which includes <dovintu/metrics.h>: this program links only if the module's
// Metrics and CounterMap are the header's.
void CountThroughHeader(dovintu::Metrics& metrics, const std::string& key);
dovintu::CounterMap SeedFromHeader();

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;
using Keys = std::vector<std::string>;

static_assert(std::is_same<CounterMap, std::map<std::string, std::uint32_t>>::value,
              "the module's CounterMap is the header's map");
static_assert(!std::is_copy_constructible<Metrics>::value &&
                  !std::is_move_constructible<Metrics>::value,
              "owns a mutex: neither copyable nor movable");

CounterMap Contents(Metrics& metrics) {
  CounterMap contents;
  for (const std::string& key : metrics.keys()) contents[key] = metrics[key];
  return contents;
}

TEST(ModuleMetrics, LookupCreatesAtZeroAndCountsThroughTheReference) {
  Metrics metrics;
  EXPECT_TRUE(metrics.keys().empty());
  EXPECT_EQ(metrics["errors"], 0u);
  std::uint32_t& requests = metrics["requests"];
  ++requests;
  metrics["requests"] += 2;
  EXPECT_EQ(&metrics["requests"], &requests);
  EXPECT_EQ(Contents(metrics), (CounterMap{{"errors", 0}, {"requests", 3}}));
}

TEST(ModuleMetrics, KeysAreListedInUnsignedByteOrderWhateverTheInsertionOrder) {
  // Ascending: the empty key, NUL, upper before lower case, a prefix before its extensions,
  // bytes from 0x80 after ASCII whether plain char is signed or not.
  const Keys ordered = {"", std::string("\0", 1), "Z", "a", "ab", "b", "\x7f", "\x80", "\xff"};
  Metrics metrics;
  for (auto key = ordered.rbegin(); key != ordered.rend(); ++key) ++metrics[*key];
  EXPECT_EQ(metrics.keys(), ordered);
}

TEST(ModuleMetrics, SetReplacesEveryEntryFromAnLvalueOrAnRvalue) {
  Metrics metrics;
  ++metrics["gone"];
  metrics["kept"] = 5;
  const CounterMap replacement = {{"kept", 1}, {"new", 2}};
  metrics.set(replacement);
  EXPECT_EQ(Contents(metrics), replacement);
  EXPECT_EQ(replacement, (CounterMap{{"kept", 1}, {"new", 2}}));  // the caller's map untouched

  CounterMap moved = {{"only", 9}};
  metrics.set(std::move(moved));
  EXPECT_EQ(Contents(metrics), (CounterMap{{"only", 9}}));
  metrics.set(CounterMap{});
  EXPECT_TRUE(metrics.keys().empty());
}

TEST(ModuleMetrics, ClearEmptiesTheRegistryAndLeavesAListAlreadyTaken) {
  Metrics metrics(CounterMap{{"a", 1}, {"b", 2}});
  const Keys before = metrics.keys();
  metrics.clear();
  EXPECT_TRUE(metrics.keys().empty());
  EXPECT_EQ(before, (Keys{"a", "b"}));
  EXPECT_EQ(metrics["a"], 0u);  // recreated at 0, not remembered
}

TEST(ModuleMetrics, SeedingHoldsExactlyTheSeedsEntries) {
  const CounterMap seed = {{"x", 4294967295u}, {"y", 0}};
  Metrics copied(seed);
  EXPECT_EQ(Contents(copied), seed);
  ++copied["x"];  // wraps, and the caller's map is not the registry's
  EXPECT_EQ(copied["x"], 0u);
  EXPECT_EQ(seed.at("x"), 4294967295u);

  CounterMap moved = seed;
  Metrics from_rvalue(std::move(moved));
  EXPECT_EQ(Contents(from_rvalue), seed);
}

TEST(ModuleMetrics, TheHeadersCodeWorksOnTheModulesObjects) {
  Metrics metrics(SeedFromHeader());
  CountThroughHeader(metrics, "shared");
  CountThroughHeader(metrics, "shared");
  EXPECT_EQ(Contents(metrics), (CounterMap{{"from.header", 1}, {"shared", 2}}));
}

}  // namespace
