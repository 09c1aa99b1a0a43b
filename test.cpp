// Counts two "access" events in a registry and prints the "access" and "error" counters, one
// labelled line each, flushing every line as it ends. Reads no arguments, input or environment;
// exits 0 even when standard output is closed or full.
#include <cstdint>
#include <iostream>
#include <string>

#include "metrics.h"

namespace {

// Writes `label`, then looks `key` up (a fresh string each time, so every line pays for its own
// lookup) and writes the counter's value, post-incrementing it when `count` is set.
void report(dovintu::Metrics& metrics, const char* label, const char* key, bool count) {
  std::cout << label;
  std::uint32_t& counter = metrics[std::string(key)];
  const std::uint32_t value = count ? counter++ : counter;
  std::cout << value << std::endl;
}

}  // namespace

int main() {
  dovintu::Metrics metrics;
  report(metrics, " access ", "access", true);
  report(metrics, " access ", "access", true);
  report(metrics, " error ", "error", false);
  report(metrics, " access ", "access", false);
  report(metrics, " error ", "error", false);
  report(metrics, " access ", "access", false);
  return 0;
}
