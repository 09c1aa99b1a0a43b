// SPDX-License-Identifier: MIT
//
// Counts the same events from eight threads in the two ways a registry allows, since only `clear`
// takes its lock: each thread counting in a registry of its own, merged once all have finished;
// and all of them counting in one registry, every call on it and every increment through the
// reference it returns under a mutex of the caller's. Prints each way's counts in key order and
// exits 1, saying what is wrong on standard error, if a count is not what the threads counted.
//
//   threads
#include <dovintu/metrics.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kThreads = 8;
const std::uint32_t kRequests = 10000;  // per thread

// One thread's events, each handed to `count`: every request, every seventh of them an error, and
// each request again under the thread's own name.
template <typename Count>
void Serve(int thread, Count count) {
  const std::string own = "thread." + std::to_string(thread);
  for (std::uint32_t request = 0; request < kRequests; ++request) {
    count("requests");
    if (request % 7 == 0) count("errors");
    count(own);
  }
}

template <typename Body>
void RunThreads(Body body) {
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(body, thread);
  for (std::thread& thread : threads) thread.join();
}

// Each thread has a registry to itself and needs no lock. The registries are read only after
// every thread has been joined.
void PerThread(dovintu::Metrics& total) {
  std::array<dovintu::Metrics, kThreads> counts;
  RunThreads([&counts](int thread) {
    dovintu::Metrics& mine = counts[thread];
    Serve(thread, [&mine](const std::string& key) { ++mine[key]; });
  });
  for (dovintu::Metrics& registry : counts) {
    for (const std::string& key : registry.keys()) total[key] += registry[key];
  }
}

// One registry for every thread: the lock is held across the lookup and the increment through
// the reference it returns.
void Shared(dovintu::Metrics& total) {
  std::mutex lock;
  RunThreads([&total, &lock](int thread) {
    Serve(thread, [&total, &lock](const std::string& key) {
      std::lock_guard<std::mutex> hold(lock);
      ++total[key];
    });
  });
}

// Prints the counts under the name of the way they were made, and whether each is what the
// threads counted.
bool Report(const std::string& way, dovintu::Metrics& counts) {
  dovintu::CounterMap expected{{"requests", kThreads * kRequests},
                               {"errors", kThreads * ((kRequests + 6) / 7)}};
  for (int thread = 0; thread < kThreads; ++thread) {
    expected["thread." + std::to_string(thread)] = kRequests;
  }

  std::cout << way << ":\n";
  const std::vector<std::string> keys = counts.keys();
  bool right = keys.size() == expected.size();
  if (!right) {
    std::cerr << "threads: " << way << ": " << keys.size() << " keys, not " << expected.size()
              << '\n';
  }
  for (const std::string& key : keys) {
    const std::uint32_t count = counts[key];
    std::cout << "  " << key << ' ' << count << '\n';
    const auto want = expected.find(key);
    if (want == expected.end() || want->second != count) {
      std::cerr << "threads: " << way << ": " << key << " is " << count << ", not "
                << (want == expected.end() ? 0 : want->second) << '\n';
      right = false;
    }
  }
  return right;
}

}  // namespace

int main() {
  dovintu::Metrics merged;
  PerThread(merged);
  dovintu::Metrics shared;
  Shared(shared);
  const bool per_thread_right = Report("one registry per thread, merged", merged);
  const bool shared_right = Report("one registry, shared under a mutex", shared);
  return per_thread_right && shared_right ? 0 : 1;
}
