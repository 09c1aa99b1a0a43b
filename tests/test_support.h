// SPDX-License-Identifier: MIT
//
// What the tests, the examples' checks and the fuzzer share: the registry's contents read back as
// a map, the key order it must keep, and the driver's exact output.
#ifndef DOVINTU_TESTS_TEST_SUPPORT_H_
#define DOVINTU_TESTS_TEST_SUPPORT_H_

#include <dovintu/metrics.h>

#include <algorithm>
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

}  // namespace dovintu_test

#endif  // DOVINTU_TESTS_TEST_SUPPORT_H_
