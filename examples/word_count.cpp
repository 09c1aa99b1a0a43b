// SPDX-License-Identifier: MIT
//
// Counts the words of a text and prints each word with its count, in byte order of the words
// (so "The" comes before "brown"). Words are what `>>` reads: runs of non-blank characters.
//
//   word_count FILE      or      word_count < FILE
#include <dovintu/metrics.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    file.open(argv[1]);
    if (!file) {
      std::cerr << "word_count: cannot read " << argv[1] << '\n';
      return 1;
    }
  }
  std::istream& text = argc > 1 ? file : std::cin;

  dovintu::Metrics counts;
  for (std::string word; text >> word;) ++counts[word];

  for (const std::string& word : counts.keys()) std::cout << counts[word] << ' ' << word << '\n';
  return 0;
}
