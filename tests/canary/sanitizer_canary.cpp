// SPDX-License-Identifier: MIT
// sanitizer_canary overflow|out-of-bounds|race: commits the named fault and then exits 0, so that
// only the sanitizer can fail the run; a run that reaches its end says so, and that the fault went
// unseen unless a report precedes it. The values come from argc and volatile objects, which the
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

// The other thread writes first and then says so through a relaxed flag, which orders nothing:
// the write and the main thread's read that follows it are unordered, and both are in the
// sanitizer's shadow memory when the second happens. (Two threads writing at once can slip past
// it: each checks before the other records its access.)
int Race(int argc) {
  static int shared = 0;
  std::atomic<bool> written{false};
  std::thread other([&] {
    shared = argc;
    written.store(true, std::memory_order_relaxed);
  });
  while (!written.load(std::memory_order_relaxed)) {
  }
  shared = shared + argc;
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
  // Reached when the sanitizer let the fault pass, or, as ThreadSanitizer does, reported it above
  // and let the program go on (its exit status still fails the run).
  std::printf(
      "sanitizer_canary: the planted %s ran to its end (%d); with no sanitizer report "
      "above, it went unseen: the sanitizer is blind to it\n",
      fault, result);
  return 0;
}
