// `clear` when its lock cannot be taken. The test binary links with
// -Wl,--wrap=pthread_mutex_lock, so the registry's lock goes through the wrapper below, which fails
// with a chosen error number while one is set.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace {
int lock_error = 0;  // the error pthread_mutex_lock returns; 0 to lock normally
}  // namespace

// The linker fixes these names: under --wrap, calls to pthread_mutex_lock reach __wrap_..., and
// __real_... reaches the C library's own.
extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (lock_error != 0) return lock_error;
  return __real_pthread_mutex_lock(mutex);
}

namespace {

class LockFailure : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { lock_error = 0; }
};

TEST_P(LockFailure, ClearThrowsTheLockErrorAndRemovesNothing) {
  dovintu::Metrics metrics;
  metrics["a"] = 1;
  metrics["b"] = 2;

  lock_error = GetParam();
  int thrown = 0;
  try {
    metrics.clear();
  } catch (const std::system_error& error) {
    thrown = error.code().value();
  }
  lock_error = 0;
  EXPECT_EQ(thrown, GetParam());
  EXPECT_EQ(metrics.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(metrics["b"], 2u);

  metrics.clear();  // the lock works again, and so does clear
  EXPECT_TRUE(metrics.keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, LockFailure, ::testing::Values(EINVAL, EAGAIN, EDEADLK),
                         [](const ::testing::TestParamInfo<int>& info) {
                           switch (info.param) {
                             case EINVAL:
                               return std::string("EINVAL");
                             case EAGAIN:
                               return std::string("EAGAIN");
                             default:
                               return std::string("EDEADLK");
                           }
                         });

}  // namespace
