// SPDX-License-Identifier: MIT
//
// Counts through the installed or embedded library and exits non-zero unless it counted right
// and, when the build names one, the header's version is the package's. Compiled as C++11 with
// the consumer's own -Werror, it also has what a consumer's code may have and what warns only
// under the library's own flags: an unused variable (-Wall), a const return type (-Wextra) and a
// zero-size array (-Wpedantic).
#include <dovintu/metrics.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static_assert(__cplusplus == 201103L, "the consumer must compile as C++11");

// In a sanitizer build, the consumers are instrumented as the build's own programs are
// (DOVINTU_EXPECT_ASAN, DOVINTU_EXPECT_TSAN): flags lost on the way would leave them unchecked.
#if defined(__has_feature)
#define DOVINTU_HAS_FEATURE(x) __has_feature(x)
#else
#define DOVINTU_HAS_FEATURE(x) 0
#endif
#if defined(DOVINTU_EXPECT_ASAN) && !defined(__SANITIZE_ADDRESS__) && \
    !DOVINTU_HAS_FEATURE(address_sanitizer)
#error "the build uses AddressSanitizer, but this consumer is compiled without it"
#endif
#if defined(DOVINTU_EXPECT_TSAN) && !defined(__SANITIZE_THREAD__) && \
    !DOVINTU_HAS_FEATURE(thread_sanitizer)
#error "the build uses ThreadSanitizer, but this consumer is compiled without it"
#endif

namespace {

struct Counted {
  std::uint32_t count;
  char tail[0];
};

const std::uint32_t Count(dovintu::Metrics& metrics, const char* key) {
  Counted counted;
  counted.count = ++metrics[key];
  return counted.count;
}

}  // namespace

int main() {
  int unused_variable = 0;
  dovintu::Metrics metrics;
  Count(metrics, "requests");
  Count(metrics, "requests");
  const std::uint32_t errors = metrics["errors"];
  const std::vector<std::string> keys = metrics.keys();
  const bool right = metrics["requests"] == 2 && errors == 0 &&
                     keys == std::vector<std::string>{"errors", "requests"};
  metrics.clear();
  if (!right || !metrics.keys().empty()) {
    std::puts("consumer: wrong counts");
    return 1;
  }
#if defined(DOVINTU_EXPECTED_VERSION)
  const std::string version = std::to_string(DOVINTU_VERSION_MAJOR) + "." +
                              std::to_string(DOVINTU_VERSION_MINOR) + "." +
                              std::to_string(DOVINTU_VERSION_PATCH);
  if (version != DOVINTU_EXPECTED_VERSION) {
    std::printf("consumer: the header is %s, the package %s\n", version.c_str(),
                DOVINTU_EXPECTED_VERSION);
    return 1;
  }
  std::printf("consumer: version %s\n", version.c_str());
#endif
  std::puts("consumer: ok");
  return 0;
}
