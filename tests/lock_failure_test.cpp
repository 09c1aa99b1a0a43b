// SPDX-License-Identifier: MIT
//
// The registry's lock: which calls take it, and `clear` when it cannot be taken. The test binary
// links with -Wl,--wrap=pthread_mutex_lock, so every lock goes through the wrapper below, which
// counts it and can fail the next one with a chosen error number. Only that one: throwing the
// error may take locks of its own inside the C++ runtime (the guard of a function-local static),
// and those must work.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {
int lock_error = 0;  // the error the next pthread_mutex_lock returns; 0 to lock normally
long locks = 0;      // every pthread_mutex_lock call so far
}  // namespace

// The linker fixes these names: under --wrap, calls to pthread_mutex_lock reach __wrap_..., and
// __real_... reaches the threads library's own.
extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  ++locks;
  if (lock_error != 0) {
    const int error = lock_error;
    lock_error = 0;
    return error;
  }
  return __real_pthread_mutex_lock(mutex);
}

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;

// Every operation, with the locks it may take: only `clear` takes the object's mutex, once. The
// class also performs no output: nothing reaches standard output or standard error meanwhile.
struct Operation {
  const char* name;
  void (*run)(Metrics& metrics);
  long locks;
};

const CounterMap& Seed() {
  static const CounterMap seed{{"alpha", 1}, {"beta", 2}, {"gamma.with.a.long.key", 3}};
  return seed;
}

const Operation kOperations[] = {
    {"DefaultConstructorAndDestructor", [](Metrics&) { Metrics other; }, 0},
    {"ConstructorFromAMapAndDestructor", [](Metrics&) { Metrics other(Seed()); }, 0},
    {"LookupOfANewKey", [](Metrics& metrics) { ++metrics["delta.and.a.long.new.key"]; }, 0},
    {"LookupOfAnExistingKey", [](Metrics& metrics) { ++metrics["alpha"]; }, 0},
    {"SetFromAnLvalue", [](Metrics& metrics) { metrics.set(Seed()); }, 0},
    {"SetFromAnRvalue",
     [](Metrics& metrics) {
       metrics.set(CounterMap{{"x", 1}});
     },
     0},
    {"Keys", [](Metrics& metrics) { static_cast<void>(metrics.keys()); }, 0},
    {"Clear", [](Metrics& metrics) { metrics.clear(); }, 1},
};

void PrintTo(const Operation& operation, std::ostream* os) { *os << operation.name; }

class RegistryLock : public ::testing::TestWithParam<Operation> {};

TEST_P(RegistryLock, OnlyClearLocksAndNothingIsWritten) {
  Metrics metrics(Seed());
  dovintu_test::FdCapture stdout_capture(1);
  dovintu_test::FdCapture stderr_capture(2);
  const long before = locks;
  GetParam().run(metrics);
  const long taken = locks - before;
  const std::string out = stdout_capture.Text();
  const std::string err = stderr_capture.Text();
  EXPECT_EQ(taken, GetParam().locks);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Operations, RegistryLock, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

struct LockError {
  int value;
  const char* name;
};

void PrintTo(const LockError& error, std::ostream* os) { *os << error.name; }

class LockFailure : public ::testing::TestWithParam<LockError> {};

TEST_P(LockFailure, ClearThrowsTheLockErrorAndRemovesNothing) {
  dovintu::Metrics metrics;
  metrics["a"] = 1;
  metrics["b"] = 2;

  lock_error = GetParam().value;
  int thrown = 0;
  try {
    metrics.clear();
  } catch (const std::system_error& error) {
    thrown = error.code().value();
  }
  // Disarmed before any assertion: a failed one takes GoogleTest's own lock, which would fail.
  const bool locked = lock_error == 0;
  lock_error = 0;
  EXPECT_TRUE(locked) << "clear took no lock";
  EXPECT_EQ(thrown, GetParam().value);
  EXPECT_EQ(metrics.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(metrics["b"], 2u);

  metrics.clear();  // the lock works again, and so does clear
  EXPECT_TRUE(metrics.keys().empty());
}

const LockError kLockErrors[] = {{EINVAL, "EINVAL"}, {EAGAIN, "EAGAIN"}, {EDEADLK, "EDEADLK"}};

INSTANTIATE_TEST_SUITE_P(Errors, LockFailure, ::testing::ValuesIn(kLockErrors),
                         [](const ::testing::TestParamInfo<LockError>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
