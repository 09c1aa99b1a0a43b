// SPDX-License-Identifier: MIT
//
// The layout of Metrics, which every program using the library compiles in. Release 1 is spelled
// out below as the class it must stay, member for member; whatever the compiler, standard
// library, word size or NDEBUG, Metrics must have that layout. A member added, removed, retyped
// or reordered changes it, and so does one that exists only in some builds, which the ABI
// baseline of one shared build cannot see. (The exported signatures are abidiff's to check.)
//
// A change here is a new major version: raise DOVINTU_VERSION_MAJOR in metrics.h (the SOVERSION
// follows it), note it in CHANGELOG.md, and only then write the new layout below.
#include <dovintu/metrics.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace {

using dovintu::Metrics;

// The layout of release 1: these members, of these types, in this order, and nothing else.
struct Release1 {
  std::mutex mtx;
  std::map<std::string, std::uint32_t> counters;
};

// A private member's pointer, reached the one way the language allows: an explicit
// instantiation may name a private member, and a friend defined in it hands the pointer out.
template <typename Tag, typename Tag::type Member>
struct Expose {
  friend constexpr typename Tag::type Pointer(Tag) { return Member; }
};
struct MtxTag {
  using type = std::mutex Metrics::*;
  friend constexpr type Pointer(MtxTag);
};
struct CountersTag {
  using type = std::map<std::string, std::uint32_t> Metrics::*;
  friend constexpr type Pointer(CountersTag);
};
template struct Expose<MtxTag, &Metrics::mtx>;
template struct Expose<CountersTag, &Metrics::counters>;

template <typename Class, typename Member>
std::ptrdiff_t OffsetOf(Class& object, Member Class::*member) {
  return reinterpret_cast<const char*>(&(object.*member)) - reinterpret_cast<const char*>(&object);
}

TEST(AbiLayout, MetricsHasTheSizeAndAlignmentOfRelease1) {
  EXPECT_EQ(sizeof(Metrics), sizeof(Release1));
  EXPECT_EQ(alignof(Metrics), alignof(Release1));
}

TEST(AbiLayout, MetricsHasTheMembersOfRelease1InTheirOrder) {
  Metrics metrics;
  Release1 release1;
  EXPECT_EQ(OffsetOf(metrics, Pointer(MtxTag())), OffsetOf(release1, &Release1::mtx));
  EXPECT_EQ(OffsetOf(metrics, Pointer(CountersTag())), OffsetOf(release1, &Release1::counters));
}

}  // namespace
