// Instructions per operation for the registry and the plain map, counted by callgrind:
//
//   valgrind --tool=callgrind --collect-atstart=no instruction_counts Metrics
//   valgrind --tool=callgrind --collect-atstart=no instruction_counts PlainRegistry
//
// Each case turns collection on around its operations only and dumps the count under the label
// "<Case><Registry>/<size>/<operations>", which bench/run divides out. Unlike times, the counts
// repeat exactly from run to run, so they settle differences that timing noise hides.
#include <benchmark/benchmark.h>
#include <dovintu/metrics.h>
#include <valgrind/callgrind.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workload.h"

namespace {

using namespace dovintu_bench;  // the shared workload

// False for the warm-up pass, which runs every case once uncounted so that one-time costs (the
// dynamic linker binding each library function at its first call) fall outside the counts.
bool recording = false;

template <typename Operation>
void Measure(const std::string& name, std::size_t operations, Operation operation) {
  if (!recording) {
    operation();
    return;
  }
  CALLGRIND_TOGGLE_COLLECT;
  operation();
  CALLGRIND_TOGGLE_COLLECT;
  const std::string label = name + "/" + std::to_string(operations);
  CALLGRIND_DUMP_STATS_AT(label.c_str());
}

template <typename Registry>
void CountAll(const char* registry_name, std::size_t size) {
  const Fixture& fixture = FixtureOf(size);
  const auto name = [&](const char* operation) {
    return std::string(operation) + "<" + registry_name + ">/" + std::to_string(size);
  };
  {
    Registry registry(fixture.seed);
    Measure(name("LookupHit"), fixture.shuffled.size(), [&] {
      for (const std::string& key : fixture.shuffled) benchmark::DoNotOptimize(++registry[key]);
    });
  }
  {
    Registry registry(fixture.seed);
    Measure(name("LookupMiss"), fixture.misses.size(), [&] {
      for (const std::string& key : fixture.misses) benchmark::DoNotOptimize(++registry[key]);
    });
  }
  {
    Registry registry(fixture.seed);
    std::vector<std::string> list;
    Measure(name("Keys"), 1, [&] { list = registry.keys(); });
    benchmark::DoNotOptimize(list.data());
  }
  {
    std::unique_ptr<Registry> registry;
    Measure(name("ConstructFromMap"), 1, [&] { registry.reset(new Registry(fixture.seed)); });
  }
  {
    Registry registry(fixture.seed);
    Measure(name("SetFromLvalue"), 1, [&] { registry.set(fixture.seed); });
  }
  {
    Registry registry;
    CounterMap map = fixture.seed;
    Measure(name("SetFromRvalueMap"), 1, [&] { registry.set(std::move(map)); });
  }
  {
    Registry registry(fixture.seed);
    Measure(name("Clear"), 1, [&] { registry.clear(); });
  }
}

}  // namespace

// One registry per process (argument "Metrics" or "PlainRegistry"), so that both start from the
// same heap and run the same sequence: the allocator's work then differs only by what the
// registry itself does.
int main(int argc, char** argv) {
  const std::string registry = argc > 1 ? argv[1] : "";
  if (registry != "Metrics" && registry != "PlainRegistry") {
    std::fprintf(stderr, "usage: instruction_counts Metrics|PlainRegistry\n");
    return 2;
  }
  for (const std::size_t size : {16, 16, 1000, 65536}) {
    if (registry == "Metrics") {
      CountAll<Metrics>("Metrics", size);
    } else {
      CountAll<PlainRegistry>("PlainRegistry", size);
    }
    recording = true;  // from the second pass on
  }
  return 0;
}
