// SPDX-License-Identifier: MIT
// Loses the only pointer to a block: memcheck must call it definitely lost, and an error.
#include <cstdio>

static int* volatile block = nullptr;

int main(int argc, char**) {
  block = new int[static_cast<unsigned>(argc) * 4];
  block[0] = argc;
  std::printf("%d\n", block[0]);
  block = nullptr;
  return 0;
}
