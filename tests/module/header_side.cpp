// SPDX-License-Identifier: MIT
//
// The half of module_test that includes the header instead of importing the module.
#include <dovintu/metrics.h>

#include <string>

void CountThroughHeader(dovintu::Metrics& metrics, const std::string& key) { ++metrics[key]; }

dovintu::CounterMap SeedFromHeader() { return {{"from.header", 1}}; }
