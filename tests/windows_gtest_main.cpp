// SPDX-License-Identifier: MIT
//
// GoogleTest's main for Windows: standard output in binary mode, so that test listings end their
// lines with LF alone, as CMake's test discovery reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
