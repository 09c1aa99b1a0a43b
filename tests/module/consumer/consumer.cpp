// SPDX-License-Identifier: MIT
//
// Counts through `import dovintu;`, prints what the registry holds, and exits non-zero unless it
// holds what was counted. (g++ 14 needs the standard headers included before the import.)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

import dovintu;

int main() {
  dovintu::Metrics metrics(dovintu::CounterMap{{"seeded", 7}});
  ++metrics["requests"];
  ++metrics["requests"];
  const std::uint32_t errors = metrics["errors"];
  const std::vector<std::string> keys = metrics.keys();
  for (const std::string& key : keys)
    std::printf("%s %u\n", key.c_str(), static_cast<unsigned>(metrics[key]));
  const bool right = keys == std::vector<std::string>{"errors", "requests", "seeded"} &&
                     errors == 0 && metrics["requests"] == 2 && metrics["seeded"] == 7;
  return right ? 0 : 1;
}
