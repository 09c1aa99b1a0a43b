// SPDX-License-Identifier: MIT
//
// What the module adds to the header: one set of entities. This file includes the header (through
// test_support.h) and imports the module; header_side.cpp only includes the header. The program
// links and its objects pass between the two only if the module's Metrics and CounterMap are the
// header's. The registry's contract itself is tested through the header (metrics_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "test_support.h"

import dovintu;

// header_side.cpp.
void CountThroughHeader(dovintu::Metrics& metrics, const std::string& key);
dovintu::CounterMap SeedFromHeader();

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;
using dovintu_test::Contents;

static_assert(std::is_same<CounterMap, std::map<std::string, std::uint32_t>>::value,
              "the module's CounterMap is the header's map");
static_assert(!std::is_copy_constructible<Metrics>::value &&
                  !std::is_move_constructible<Metrics>::value,
              "owns a mutex: neither copyable nor movable");

TEST(ModuleMetrics, TheHeadersCodeWorksOnTheModulesObjects) {
  Metrics metrics(SeedFromHeader());
  CountThroughHeader(metrics, "shared");
  CountThroughHeader(metrics, "shared");
  ++metrics["imported"];
  EXPECT_EQ(Contents(metrics), (CounterMap{{"from.header", 1}, {"imported", 1}, {"shared", 2}}));
}

}  // namespace
