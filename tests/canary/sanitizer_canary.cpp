// SPDX-License-Identifier: MIT
// sanitizer_canary overflow|out-of-bounds|race: commits the named fault and then exits 0, so that
// only the sanitizer can fail the run. The values come from argc and volatile objects, which the
// compiler cannot fold away.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int Overflow(int argc) {
  volatile int big = INT_MAX - 1;
  volatile int sum = big + argc;  // argc is 2: one past INT_MAX
  return sum;
}

int OutOfBounds(int argc) {
  int* values = new int[static_cast<unsigned>(argc)]();
  volatile int index = argc;  // one past the end
  int value = values[index];
  delete[] values;
  return value;
}

// Both threads wait until the other has started, then write the same int with no lock; the
// rendezvous orders nothing after it, so the writes race on every run.
int Race(int argc) {
  static int shared = 0;
  std::atomic<int> started{0};
  auto write = [&] {
    started.fetch_add(1);
    while (started.load() < 2) {
    }
    shared = shared + argc;
  };
  std::thread other(write);
  write();
  other.join();
  return shared;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "";
  int result = 0;
  if (std::strcmp(fault, "overflow") == 0) {
    result = Overflow(argc);
  } else if (std::strcmp(fault, "out-of-bounds") == 0) {
    result = OutOfBounds(argc);
  } else if (std::strcmp(fault, "race") == 0) {
    result = Race(argc);
  } else {
    std::fputs("usage: sanitizer_canary overflow|out-of-bounds|race\n", stderr);
    return 2;
  }
  std::printf("%s: %d\n", fault, result);
  return 0;
}
