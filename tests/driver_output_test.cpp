// SPDX-License-Identifier: MIT
//
// The driver's output and exit status as a user sees them from a shell, on every platform: it is
// started through the C library's command processor with standard output and standard error sent
// to files, which are then read back byte for byte.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "driver_command.h"
#include "test_support.h"

namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

struct Invocation {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const Invocation& invocation, std::ostream* os) { *os << invocation.name; }

class DriverOutput : public ::testing::TestWithParam<Invocation> {};

TEST_P(DriverOutput, WritesTheSixLinesExactlyAndExitsZero) {
  const std::string out_path = std::string("driver-") + GetParam().name + ".out";
  const std::string err_path = std::string("driver-") + GetParam().name + ".err";
  std::string command;
  for (const char* part : dovintu_test::kDriverCommand) command += Quote(part) + " ";
  for (const std::string& arg : GetParam().args) command += Quote(arg) + " ";
  command += ">" + Quote(out_path) + " 2>" + Quote(err_path);
#if defined(_WIN32)
  // cmd.exe /c drops the first and the last quote of a line that starts with one.
  command = Quote(command);
#endif
#if defined(_WIN32)
  // A program started from a parent whose standard output is in text mode, as a console
  // program's is, inherits that mode and would write CR LF unless it sets binary mode itself.
  // This test program's own output is binary (windows_gtest_main.cpp), so it is text while the
  // driver starts.
  std::fflush(stdout);
  const int mode = _setmode(_fileno(stdout), _O_TEXT);
  const int status = std::system(command.c_str());
  std::fflush(stdout);
  _setmode(_fileno(stdout), mode);
#else
  const int status = std::system(command.c_str());
#endif
  const std::string out = dovintu_test::ReadAndRemove(out_path);
  const std::string err = dovintu_test::ReadAndRemove(err_path);

  EXPECT_EQ(out, dovintu_test::DriverOutput());
  EXPECT_EQ(err, "");
  EXPECT_EQ(status, 0) << "command: " << command;
}

INSTANTIATE_TEST_SUITE_P(Invocations, DriverOutput,
                         ::testing::Values(Invocation{"NoArguments", {}},
                                           Invocation{"WithArguments",
                                                      {"--help", "-v", "", "access", "42"}}),
                         ::testing::PrintToStringParamName());

}  // namespace
