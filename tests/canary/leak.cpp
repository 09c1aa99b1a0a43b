// SPDX-License-Identifier: MIT
// Loses the only pointer to a list of two blocks: memcheck must report the first as definitely
// lost and the second as indirectly lost, each an error. leak.supp hides the first, to show that
// the second is an error by itself.
#include <cstdio>

struct Node {
  Node* next;
};

static Node* volatile list = nullptr;

// Named in leak.supp; out of line so that it is on the allocation's stack in every build.
extern "C" __attribute__((noinline)) Node* dovintu_canary_list_head(Node* next) {
  return new Node{next};
}

int main(int argc, char**) {
  list = dovintu_canary_list_head(new Node{nullptr});
  std::printf("%d\n", argc);
  list = nullptr;
  return 0;
}
