// SPDX-License-Identifier: MIT
//
// The layout of Metrics, which every program using the library compiles in (operator[] and set
// are inline). Release 1 is spelled out below as the class it must stay; whatever the compiler,
// standard library, word size or NDEBUG, Metrics must have its size and alignment, in every build
// that compiles the tests, including the static, cross and Windows ones that no ABI baseline
// covers. The members' types and order are abidiff's to check, in the shared builds.
//
// A change here is a new major version: raise DOVINTU_VERSION_MAJOR in metrics.h (the SOVERSION
// follows it), note it in CHANGELOG.md, and only then write the new layout below.
#include <dovintu/metrics.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Release1 {
  std::mutex mtx;
  std::map<std::string, std::uint32_t> counters;
};

static_assert(sizeof(dovintu::Metrics) == sizeof(Release1),
              "Metrics no longer has the size of release 1: a new major version");
static_assert(alignof(dovintu::Metrics) == alignof(Release1),
              "Metrics no longer has the alignment of release 1: a new major version");

}  // namespace
