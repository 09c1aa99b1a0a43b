// SPDX-License-Identifier: MIT
//
// Counts two "access" events in a registry and prints the "access" and "error" counters, one
// labelled line each, flushing every line as it ends. Reads no arguments, input or environment;
// exits 0 even when standard output is closed, full or a pipe nobody reads.
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>

#include "metrics.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace {

// What a line does with its counter: count an event (post-increment) or only read it.
enum class Use { kCount, kRead };

// Writes `label`, then looks `key` up (a fresh string each time, so every line pays for its own
// lookup) and writes the counter's value, as it was before the increment for Use::kCount.
//
// A failed write leaves std::cout bad, which would turn every later line into a no-op; each line
// starts from a clear state so that all six are written, or at least attempted.
void report(dovintu::Metrics& metrics, const char* label, const char* key, Use use) {
  std::cout.clear();
  std::cout << label;
  std::uint32_t& counter = metrics[std::string(key)];
  const std::uint32_t value = use == Use::kCount ? counter++ : counter;
  std::cout << value << std::endl;
}

}  // namespace

int main() {
#if defined(SIGPIPE)
  // A write to a pipe whose reader has gone then fails with EPIPE, and is ignored like any other
  // failed write, instead of killing the process before the six lines are done.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(_WIN32)
  // The output is the same bytes everywhere: no CR before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  dovintu::Metrics metrics;
  report(metrics, " access ", "access", Use::kCount);
  report(metrics, " access ", "access", Use::kCount);
  report(metrics, " error ", "error", Use::kRead);
  report(metrics, " access ", "access", Use::kRead);
  report(metrics, " error ", "error", Use::kRead);
  report(metrics, " access ", "access", Use::kRead);
  return 0;
}
