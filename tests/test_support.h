// SPDX-License-Identifier: MIT
//
// What the tests and the fuzzer share: the registry's contents read back as a map, the key order
// it must keep, the driver's exact output, and reading back what a child process wrote.
#ifndef DOVINTU_TESTS_TEST_SUPPORT_H_
#define DOVINTU_TESTS_TEST_SUPPORT_H_

#include <dovintu/metrics.h>

#include <algorithm>
#include <cstdio>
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

}  // namespace dovintu_test

#endif  // DOVINTU_TESTS_TEST_SUPPORT_H_
