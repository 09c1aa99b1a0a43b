// SPDX-License-Identifier: MIT
//
// The performance guard's allocator: a bump arena that never reuses memory, a few instructions
// per call, the same whatever came before. With the C library's allocator, what an allocation
// costs depends on the heap's history (a request may first merge every free chunk), which differs
// between the two processes; here the counts depend on what each registry does and nothing else.
//
// Before each side's preparation, and again before its run, the guard moves the arena on to a
// fresh 1 MiB boundary
// (dovintu_bench_arena_align): where a map's keys lie changes how many instructions the C
// library's string comparison takes, so each side's objects lie where they would whatever the
// other side or an earlier operation allocated.
//
// The functions live in a file of their own, so that no caller is compiled knowing their bodies
// and the bare map's inlined code calls them just as the library does. (Compiled beside their
// callers, clang 14 at -O3 optimised the map's copies across them into a crash.)
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t kArenaBytes = std::size_t{512} << 20;
char* arena = nullptr;
std::size_t arena_used = 0;
std::size_t released = 0;  // counted, so that no compiler drops a call to delete as doing nothing

constexpr std::size_t kAlignment = std::size_t{1} << 20;

void Reserve() {
  if (arena == nullptr) arena = static_cast<char*>(std::malloc(kArenaBytes));
}
}  // namespace

void dovintu_bench_arena_align() {
  Reserve();
  arena_used = (arena_used + kAlignment - 1) & ~(kAlignment - 1);
}

__attribute__((noinline)) void* operator new(std::size_t size) {
  Reserve();
  size = (size + 15) & ~std::size_t{15};
  if (arena == nullptr || size > kArenaBytes - arena_used) throw std::bad_alloc();
  void* block = arena + arena_used;
  arena_used += size;
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
__attribute__((noinline)) void operator delete(void*) noexcept { ++released; }
void operator delete[](void* block) noexcept { ::operator delete(block); }
__attribute__((noinline)) void operator delete(void*, std::size_t) noexcept { ++released; }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
