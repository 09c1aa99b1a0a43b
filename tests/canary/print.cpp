// SPDX-License-Identifier: MIT
// Prints two lines, for the canaries of cmake/ExpectOutput.cmake: "stderr" also writes to
// standard error, "fail" also exits with status 3.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  std::fputs("first line\nsecond line\n", stdout);
  if (std::strcmp(mode, "stderr") == 0) {
    std::fputs("a word on standard error\n", stderr);
  }
  return std::strcmp(mode, "fail") == 0 ? 3 : 0;
}
