// The driver as a user meets it: the built executable, run as a child process, judged by its
// exact output bytes, its standard error and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kDriver[] = DOVINTU_DRIVER_PATH;
const char kExpected[] = " access 0\n access 1\n error 0\n access 2\n error 0\n access 2\n";

// How the child's standard input or output is set up; kPipe is for standard output only.
enum class Stream { kPipe, kClosed, kDevNull, kDevFull };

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

struct Invocation {
  const char* name;
  std::vector<std::string> args;
  Stream in;
};

void PrintTo(const Invocation& invocation, std::ostream* os) { *os << invocation.name; }

class DriverOutput : public ::testing::TestWithParam<Invocation> {};

TEST_P(DriverOutput, WritesTheSixLinesExactlyAndExitsZero) {
  std::vector<std::string> argv{kDriver};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  const Result result = RunProcess(argv, GetParam().in, Stream::kPipe);
  EXPECT_EQ(result.out, kExpected);
  EXPECT_EQ(result.out.size(), 58u);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ExitedZero(result)) << "wait status " << result.status;
}

INSTANTIATE_TEST_SUITE_P(Invocations, DriverOutput,
                         ::testing::Values(Invocation{"NoArguments", {}, Stream::kDevNull},
                                           Invocation{"WithArguments",
                                                      {"--help", "-v", "", "access", "42"},
                                                      Stream::kDevNull},
                                           Invocation{"StdinClosed", {}, Stream::kClosed}),
                         ::testing::PrintToStringParamName());

// Output that cannot be written is not the driver's concern: it still exits 0, silently.
void PrintTo(Stream stream, std::ostream* os) {
  *os << (stream == Stream::kClosed ? "StdoutClosed" : "StdoutFull");
}

class DriverUnwritableOutput : public ::testing::TestWithParam<Stream> {};

TEST_P(DriverUnwritableOutput, ExitsZeroWithNothingOnStderr) {
  const Result result = RunProcess({kDriver}, Stream::kDevNull, GetParam());
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ExitedZero(result)) << "wait status " << result.status;
}

INSTANTIATE_TEST_SUITE_P(Outputs, DriverUnwritableOutput,
                         ::testing::Values(Stream::kClosed, Stream::kDevFull),
                         ::testing::PrintToStringParamName());

// Each line must leave the process as its own write(2) even when stdout is a pipe or a file, where
// the C library would otherwise buffer the whole output into one write. strace records the calls.
class DriverFlushing : public ::testing::TestWithParam<bool> {};

TEST_P(DriverFlushing, EachLineIsItsOwnWrite) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  char trace_path[] = "/tmp/dovintu-driver-trace-XXXXXX";
  const int trace_fd = mkstemp(trace_path);
  ASSERT_GE(trace_fd, 0);
  close(trace_fd);

  const bool to_file = GetParam();
  std::string out_path;
  std::vector<std::string> argv{
      "/bin/sh", "-c",
      // LeakSanitizer cannot run under ptrace; leaks are
      // checked by the untraced runs.
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "exec strace -qq -e trace=write -e signal=none -xx -o \"$1\" \"$2\"",
      "sh", trace_path, kDriver};
  Result result;
  if (to_file) {
    char path[] = "/tmp/dovintu-driver-out-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    out_path = path;
    argv[2] += " >\"$3\"";
    argv.push_back(out_path);
    result = RunProcess(argv, Stream::kDevNull, Stream::kDevNull);
    std::ifstream written(out_path, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
    std::remove(out_path.c_str());
  } else {
    result = RunProcess(argv, Stream::kDevNull, Stream::kPipe);
  }
  std::ifstream trace_file(trace_path);
  std::vector<std::string> writes;
  for (std::string line; std::getline(trace_file, line);) {
    if (line.compare(0, 9, "write(1, ") == 0) writes.push_back(line);
  }
  std::remove(trace_path);

  ASSERT_TRUE(ExitedZero(result)) << "wait status " << result.status << ", stderr: " << result.err;
  EXPECT_EQ(result.out, kExpected);
  const char* const lines[] = {" access 0\n", " access 1\n", " error 0\n",
                               " access 2\n", " error 0\n",  " access 2\n"};
  ASSERT_EQ(writes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    std::ostringstream expected;  // strace -xx prints every byte as \xNN
    expected << "write(1, \"";
    for (const char* p = lines[i]; *p != '\0'; ++p) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(*p));
      expected << hex;
    }
    expected << "\", " << std::string(lines[i]).size() << ") = " << std::string(lines[i]).size();
    EXPECT_EQ(writes[i], expected.str()) << "write " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, DriverFlushing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ToFile" : "ToPipe");
                         });

}  // namespace
