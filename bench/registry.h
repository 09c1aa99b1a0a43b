// SPDX-License-Identifier: MIT
//
// The registry's side of the workload: included by the registry's operations and workload.cpp,
// never by the bare map's operations (their target cannot find the registry's header).
#ifndef DOVINTU_BENCH_REGISTRY_H_
#define DOVINTU_BENCH_REGISTRY_H_

#include <dovintu/metrics.h>

#include <optional>
#include <type_traits>

#include "workload.h"

static_assert(std::is_same<dovintu_bench::Map, dovintu::CounterMap>::value,
              "the bare map is the registry's CounterMap");

namespace dovintu_bench {

struct Registry {
  std::optional<dovintu::Metrics> value;
  bool taken = false;  // by a Scene
};

}  // namespace dovintu_bench

#endif  // DOVINTU_BENCH_REGISTRY_H_
