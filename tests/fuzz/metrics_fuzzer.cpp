// Differential fuzzer: decodes its input into a sequence of registry operations, applies each to a
// Metrics and to a plain sorted-vector model, and aborts at the first difference in keys,
// counters, or what a held counter reference reads.
#include <dovintu/metrics.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using dovintu::CounterMap;
using dovintu::Metrics;

// The model: entries sorted by unsigned byte order, a proper prefix first.
using Entry = std::pair<std::string, std::uint32_t>;
using Model = std::vector<Entry>;

bool ByteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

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

// Keys are drawn mostly from a small pool, so lookups hit, sets overlap and prefixes collide; the
// rest are arbitrary bytes, NUL and bytes of 128 and more included.
std::string Key(FuzzedDataProvider& input) {
  static const char* const kPool[] = {"",     "a",     "ab",     "abc",  "A",
                                      "\x80", "a\xff", "access", "error"};
  if (input.ConsumeBool()) {
    return kPool[input.ConsumeIntegralInRange<std::size_t>(0, sizeof kPool / sizeof *kPool - 1)];
  }
  return input.ConsumeRandomLengthString(24);
}

CounterMap Map(FuzzedDataProvider& input) {
  CounterMap map;
  const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < size; ++i) map[Key(input)] = input.ConsumeIntegral<std::uint32_t>();
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::unique_ptr<Metrics> metrics(new Metrics());
  Model model;
  // A counter reference kept across operations: it must follow its entry until that is removed.
  std::uint32_t* held = nullptr;
  std::string held_key;

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: {  // look up, then add an arbitrary amount through the reference (wrapping)
        const std::string key = Key(input);
        const std::uint32_t amount = input.ConsumeIntegral<std::uint32_t>();
        std::uint32_t& counter = (*metrics)[key];
        std::uint32_t& expected = ModelLookup(model, key);
        if (counter != expected) Differ("lookup value");
        counter += amount;
        expected += amount;
        break;
      }
      case 1: {  // hold a reference
        held_key = Key(input);
        held = &(*metrics)[held_key];
        ModelLookup(model, held_key);
        break;
      }
      case 2: {  // set, from an lvalue or an rvalue
        CounterMap map = Map(input);
        model = ModelFrom(map);
        if (input.ConsumeBool()) {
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
        const CounterMap map = Map(input);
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
