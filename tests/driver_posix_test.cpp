// SPDX-License-Identifier: MIT
//
// The driver under what only POSIX can arrange: standard input or output closed, output to a full
// device, and each line's own write(2) recorded by strace. The driver is run as a child process,
// through the emulator when the tests run under one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver_command.h"
#include "test_support.h"

namespace {

const std::vector<std::string> kDriver(std::begin(dovintu_test::kDriverCommand),
                                       std::end(dovintu_test::kDriverCommand));

// How the child's standard input or output is set up; kPipe (read back by the test) and
// kBrokenPipe (a pipe whose reader is gone, so every write fails with EPIPE) are for standard
// output only.
enum class Stream { kPipe, kBrokenPipe, kClosed, kDevNull, kDevFull };

struct Result {
  std::string out;  // empty unless stdout is a pipe
  std::string err;
  int status = -1;  // as from waitpid
};

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

// Runs `argv` (argv[0] is the program) with the given standard input and output; standard error
// always goes to a pipe.
Result RunProcess(const std::vector<std::string>& argv, Stream in, Stream out) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (out == Stream::kPipe && pipe(out_pipe) != 0) std::abort();
  if (pipe(err_pipe) != 0) std::abort();

  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    auto setup = [](int target, Stream how, int pipe_end) {
      switch (how) {
        case Stream::kPipe:
          dup2(pipe_end, target);
          break;
        case Stream::kBrokenPipe: {
          int broken[2];
          if (pipe(broken) != 0) _exit(127);
          close(broken[0]);
          dup2(broken[1], target);
          close(broken[1]);
          break;
        }
        case Stream::kClosed:
          close(target);
          break;
        case Stream::kDevNull:
        case Stream::kDevFull: {
          const int fd = open(how == Stream::kDevNull ? "/dev/null" : "/dev/full",
                              target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
          if (fd < 0) _exit(127);
          dup2(fd, target);
          close(fd);
          break;
        }
      }
    };
    // A write to a broken pipe kills the writer unless it ignores SIGPIPE itself; whatever this
    // process inherited, the driver starts with the default a shell gives it.
    signal(SIGPIPE, SIG_DFL);
    setup(STDIN_FILENO, in, -1);
    setup(STDOUT_FILENO, out, out_pipe[1]);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }

  close(err_pipe[1]);
  Result result;
  if (out == Stream::kPipe) {
    close(out_pipe[1]);
    result.out = Drain(out_pipe[0]);
  }
  result.err = Drain(err_pipe[0]);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

bool ExitedZero(const Result& result) {
  return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

TEST(DriverInput, StdinClosedChangesNothing) {
  const Result result = RunProcess(kDriver, Stream::kClosed, Stream::kPipe);
  EXPECT_EQ(result.out, dovintu_test::DriverOutput());
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ExitedZero(result)) << "wait status " << result.status;
}

// Output that cannot be written is not the driver's concern: it still exits 0, silently, also
// when the reader of its pipe has gone (`test | head -n 1`).
void PrintTo(Stream stream, std::ostream* os) {
  *os << (stream == Stream::kClosed    ? "StdoutClosed"
          : stream == Stream::kDevFull ? "StdoutFull"
                                       : "StdoutBrokenPipe");
}

class DriverUnwritableOutput : public ::testing::TestWithParam<Stream> {};

TEST_P(DriverUnwritableOutput, ExitsZeroWithNothingOnStderr) {
  const Result result = RunProcess(kDriver, Stream::kDevNull, GetParam());
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ExitedZero(result)) << "wait status " << result.status;
}

INSTANTIATE_TEST_SUITE_P(Outputs, DriverUnwritableOutput,
                         ::testing::Values(Stream::kClosed, Stream::kDevFull, Stream::kBrokenPipe),
                         ::testing::PrintToStringParamName());

#if defined(DOVINTU_STRACE)
// A fresh empty file in the temporary directory (TMPDIR, or /tmp), for a child to write.
std::string TempFile(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                     "/dovintu-driver-" + what + "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) std::abort();
  close(fd);
  return path;
}

// Where the traced driver's standard output goes.
enum class Sink { kPipe, kFile, kBrokenPipe };

void PrintTo(Sink sink, std::ostream* os) {
  *os << (sink == Sink::kPipe ? "ToPipe" : sink == Sink::kFile ? "ToFile" : "ToBrokenPipe");
}

// Each line must leave the process as its own write(2) even when stdout is a pipe or a file, where
// the C library would otherwise buffer the whole output into one write; with a broken pipe every
// one of the six writes is still made, fails with EPIPE, and the driver goes on. strace records
// the calls.
class DriverFlushing : public ::testing::TestWithParam<Sink> {};

TEST_P(DriverFlushing, EachLineIsItsOwnWrite) {
  const Sink sink = GetParam();
  const std::string trace_path = TempFile("trace");
  const std::string out_path = sink == Sink::kFile ? TempFile("out") : "";
  // LeakSanitizer cannot run under ptrace; leaks are checked by the untraced runs.
  std::vector<std::string> argv{
      "/bin/sh",
      "-c",
      "trace=$1 out=$2; shift 2\n"
      "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
      "if [ -n \"$out\" ]; then exec >\"$out\"; fi\n"
      "exec " DOVINTU_STRACE " -qq -e trace=write -e signal=none -xx -o \"$trace\" \"$@\"",
      "sh",
      trace_path,
      out_path};
  argv.insert(argv.end(), kDriver.begin(), kDriver.end());
  const Stream out = sink == Sink::kPipe         ? Stream::kPipe
                     : sink == Sink::kBrokenPipe ? Stream::kBrokenPipe
                                                 : Stream::kDevNull;
  Result result = RunProcess(argv, Stream::kDevNull, out);
  if (sink == Sink::kFile) result.out = dovintu_test::ReadAndRemove(out_path);
  std::vector<std::string> writes;
  {
    std::istringstream trace(dovintu_test::ReadAndRemove(trace_path));
    for (std::string line; std::getline(trace, line);) {
      if (line.compare(0, 9, "write(1, ") == 0) writes.push_back(line);
    }
  }

  ASSERT_TRUE(ExitedZero(result)) << "wait status " << result.status << ", stderr: " << result.err;
  EXPECT_EQ(result.err, "");
  if (sink != Sink::kBrokenPipe) {
    EXPECT_EQ(result.out, dovintu_test::DriverOutput());
  }
  ASSERT_EQ(writes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string line = dovintu_test::kDriverLines[i];
    std::ostringstream expected;  // strace -xx prints every byte as \xNN
    expected << "write(1, \"";
    for (const char byte : line) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(byte));
      expected << hex;
    }
    expected << "\", " << line.size() << ") = ";
    if (sink == Sink::kBrokenPipe) {
      expected << "-1 EPIPE (Broken pipe)";
    } else {
      expected << line.size();
    }
    EXPECT_EQ(writes[i], expected.str()) << "write " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, DriverFlushing,
                         ::testing::Values(Sink::kPipe, Sink::kFile, Sink::kBrokenPipe),
                         ::testing::PrintToStringParamName());
#endif  // DOVINTU_STRACE

}  // namespace
