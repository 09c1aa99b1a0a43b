// SPDX-License-Identifier: MIT
// Loses the only pointer to a list of two blocks: memcheck must report the first as definitely
// lost and the second as indirectly lost, each an error. leak.supp hides the first, to show that
// the second is an error by itself. With the argument "possible", it keeps only a pointer into
// the middle of a block instead, which memcheck must report as possibly lost, an error too. It
// names its leak in its output, which a memcheck run that passes shows as missed.
#include <cstdio>
#include <cstring>

struct Node {
  Node* next;
};

static Node* volatile list = nullptr;
static char* volatile inside = nullptr;

// Named in leak.supp; out of line so that it is on the allocation's stack in every build.
extern "C" __attribute__((noinline)) Node* dovintu_canary_list_head(Node* next) {
  return new Node{next};
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "possible") == 0) {
    // At an odd offset, where none of memcheck's heuristics takes it for a reachable block.
    inside = new char[64] + 17;
    std::puts("canary_leak: a block possibly lost, which went unseen if memcheck passes this run");
    return 0;
  }
  list = dovintu_canary_list_head(new Node{nullptr});
  std::puts(
      "canary_leak: a list of two blocks lost, which went unseen if memcheck passes this run");
  list = nullptr;
  return 0;
}
