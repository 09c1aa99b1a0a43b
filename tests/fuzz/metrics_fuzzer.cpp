// SPDX-License-Identifier: MIT
//
// Differential fuzzer: decodes its input into a sequence of registry operations, applies each to a
// Metrics and to a plain sorted-vector model, and aborts at the first difference in keys,
// counters, or what a held counter reference reads. Built with libFuzzer, or with a replay main
// that runs given files through it (so that any compiler replays the seed corpus).
#include <dovintu/metrics.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;

// The model: entries sorted by unsigned byte order, a proper prefix first.
using Entry = std::pair<std::string, std::uint32_t>;
using Model = std::vector<Entry>;

using dovintu_test::ByteLess;

std::uint32_t& ModelLookup(Model& model, const std::string& key) {
  auto it = std::lower_bound(
      model.begin(), model.end(), key,
      [](const Entry& entry, const std::string& k) { return ByteLess(entry.first, k); });
  if (it == model.end() || it->first != key) it = model.insert(it, Entry(key, 0));
  return it->second;
}

Model ModelFrom(const CounterMap& map) {
  Model model;
  for (const auto& entry : map) ModelLookup(model, entry.first) = entry.second;
  return model;
}

[[noreturn]] void Differ(const char* what) {
  std::fprintf(stderr, "registry and model differ: %s\n", what);
  std::abort();
}

void Compare(Metrics& metrics, const Model& model) {
  const std::vector<std::string> keys = metrics.keys();
  if (keys.size() != model.size()) Differ("number of keys");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != model[i].first) Differ("key order or content");
    if (metrics[keys[i]] != model[i].second) Differ("counter value");
  }
}

// The input, read front to back one byte at a time; past its end every byte reads as 0, so any
// input decodes to some sequence of operations. tests/fuzz/make_seeds.sh gives the format.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}

  bool empty() const { return next_ == end_; }

  std::uint8_t Byte() { return next_ == end_ ? 0 : *next_++; }

  std::uint32_t Counter() {  // four bytes, little-endian
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{Byte()} << shift;
    return value;
  }

  // A byte below 0x80 picks a key from a small pool, so that lookups hit, sets overlap and
  // prefixes collide; 0x80 + n is followed by n arbitrary bytes (n < 32), NUL and bytes of 128
  // and more included.
  std::string Key() {
    static const char* const kPool[] = {"",     "a",     "ab",     "abc",  "A",
                                        "\x80", "a\xff", "access", "error"};
    const std::uint8_t first = Byte();
    if (first < 0x80) return kPool[first % (sizeof kPool / sizeof *kPool)];
    std::string key;
    for (int n = first & 0x1f; n > 0 && !empty(); --n) key += static_cast<char>(Byte());
    return key;
  }

  CounterMap Map() {  // up to eight entries, each a key and a counter
    CounterMap map;
    for (int size = Byte() % 9; size > 0; --size) {
      std::string key = Key();
      map[key] = Counter();
    }
    return map;
  }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  std::unique_ptr<Metrics> metrics(new Metrics());
  Model model;
  // A counter reference kept across operations: it must follow its entry until that is removed.
  std::uint32_t* held = nullptr;
  std::string held_key;

  while (!input.empty()) {
    switch (input.Byte() % 6) {
      case 0: {  // look up, then add an arbitrary amount through the reference (wrapping)
        const std::string key = input.Key();
        const std::uint32_t amount = input.Counter();
        std::uint32_t& counter = (*metrics)[key];
        std::uint32_t& expected = ModelLookup(model, key);
        if (counter != expected) Differ("lookup value");
        counter += amount;
        expected += amount;
        break;
      }
      case 1: {  // hold a reference
        held_key = input.Key();
        held = &(*metrics)[held_key];
        ModelLookup(model, held_key);
        break;
      }
      case 2: {  // set, from an lvalue or an rvalue
        CounterMap map = input.Map();
        model = ModelFrom(map);
        if ((input.Byte() & 1) != 0) {
          metrics->set(map);
        } else {
          metrics->set(std::move(map));
        }
        held = nullptr;
        break;
      }
      case 3:
        metrics->clear();
        model.clear();
        held = nullptr;
        break;
      case 4:
        Compare(*metrics, model);
        break;
      case 5: {  // a new registry, seeded from a map
        const CounterMap map = input.Map();
        metrics.reset(new Metrics(map));
        model = ModelFrom(map);
        held = nullptr;
        break;
      }
    }
    if (held != nullptr && *held != ModelLookup(model, held_key)) Differ("held reference");
  }
  Compare(*metrics, model);
  return 0;
}
