// SPDX-License-Identifier: MIT
//
// What the tests and the fuzzer share: the registry's contents read back as a map, the key order
// it must keep, the driver's exact output, reading back what a child process wrote, and catching
// what this process writes to its standard output and error.
#ifndef DOVINTU_TESTS_TEST_SUPPORT_H_
#define DOVINTU_TESTS_TEST_SUPPORT_H_

#include <dovintu/metrics.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace dovintu_test {

// Every entry, read back through the public interface. Looking up a listed key creates nothing.
inline dovintu::CounterMap Contents(dovintu::Metrics& metrics) {
  dovintu::CounterMap contents;
  for (const std::string& key : metrics.keys()) contents[key] = metrics[key];
  return contents;
}

// The registry's key order: unsigned byte by byte, a proper prefix first. Plain `char` is signed
// on some targets and unsigned on others, so the bytes are compared as unsigned char.
inline bool ByteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The driver's six lines, each written and flushed on its own; 58 bytes on every platform.
constexpr const char* kDriverLines[] = {" access 0\n", " access 1\n", " error 0\n",
                                        " access 2\n", " error 0\n",  " access 2\n"};

inline std::string DriverOutput() {
  std::string output;
  for (const char* line : kDriverLines) output += line;
  return output;
}

// The bytes of a file a child process wrote, read in binary mode; the file is removed.
inline std::string ReadAndRemove(const std::string& path) {
  std::string text;
  {
    std::ifstream file(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  return text;
}

// Everything written to a file descriptor (1 or 2) while the object lives, kept in a temporary
// file: what the C streams buffered before is flushed first, and Text() flushes them again,
// restores the descriptor and returns what was written. Cannot be set up: the test program stops.
class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd), file_(OpenTemporary(fd)) {
    std::fflush(nullptr);
    saved_ = file_ != nullptr ? Dup(fd_) : -1;
    if (saved_ < 0 || Dup2(FileNo(file_), fd_) < 0) {
      std::perror("FdCapture: cannot catch the output of a file descriptor");
      std::abort();
    }
  }
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;
  ~FdCapture() {
    Restore();
    std::fclose(file_);
    if (!path_.empty()) std::remove(path_.c_str());
  }

  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  // MSVCRT's tmpfile() names its files from a counter of its own in the root of the drive, so
  // test programs running side by side under wine collide; there the file is named after this
  // process and descriptor instead, in the working directory, and removed afterwards.
#if defined(_WIN32)
  std::FILE* OpenTemporary(int fd) {
    path_ = "fdcapture-" + std::to_string(_getpid()) + "-" + std::to_string(fd) + ".tmp";
    return std::fopen(path_.c_str(), "w+b");
  }
  static int Dup(int fd) { return _dup(fd); }
  static int Dup2(int from, int to) { return _dup2(from, to); }
  static int Close(int fd) { return _close(fd); }
  static int FileNo(std::FILE* file) { return _fileno(file); }
#else
  static std::FILE* OpenTemporary(int) { return std::tmpfile(); }
  static int Dup(int fd) { return dup(fd); }
  static int Dup2(int from, int to) { return dup2(from, to); }
  static int Close(int fd) { return close(fd); }
  static int FileNo(std::FILE* file) { return fileno(file); }
#endif

  void Restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    Dup2(saved_, fd_);
    Close(saved_);
    saved_ = -1;
  }

  std::string path_;  // the file's name where it has one to remove
  int fd_;
  std::FILE* file_;
  int saved_;
};

}  // namespace dovintu_test

#endif  // DOVINTU_TESTS_TEST_SUPPORT_H_
