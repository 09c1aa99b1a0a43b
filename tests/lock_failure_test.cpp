// SPDX-License-Identifier: MIT
//
// `clear` when its lock cannot be taken. The test binary links with
// -Wl,--wrap=pthread_mutex_lock, so the registry's lock goes through the wrapper below, which fails
// the next lock taken with a chosen error number. Only that one: throwing the error may take locks
// of its own inside the C++ runtime (the guard of a function-local static), and those must work.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {
int lock_error = 0;  // the error the next pthread_mutex_lock returns; 0 to lock normally
}  // namespace

// The linker fixes these names: under --wrap, calls to pthread_mutex_lock reach __wrap_..., and
// __real_... reaches the threads library's own.
extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (lock_error != 0) {
    const int error = lock_error;
    lock_error = 0;
    return error;
  }
  return __real_pthread_mutex_lock(mutex);
}

namespace {

struct LockError {
  int value;
  const char* name;
};

void PrintTo(const LockError& error, std::ostream* os) { *os << error.name; }

class LockFailure : public ::testing::TestWithParam<LockError> {
 protected:
  void TearDown() override { lock_error = 0; }
};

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
  EXPECT_EQ(lock_error, 0) << "clear took no lock";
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
