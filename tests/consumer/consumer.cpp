// Counts through the installed or embedded library and exits non-zero unless it counted right.
#include <dovintu/metrics.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
  dovintu::Metrics metrics;
  ++metrics["requests"];
  ++metrics["requests"];
  const std::uint32_t errors = metrics["errors"];
  const std::vector<std::string> keys = metrics.keys();
  const bool right = metrics["requests"] == 2 && errors == 0 &&
                     keys == std::vector<std::string>{"errors", "requests"};
  metrics.clear();
  if (!right || !metrics.keys().empty()) {
    std::puts("consumer: wrong counts");
    return 1;
  }
  std::puts("consumer: ok");
  return 0;
}
