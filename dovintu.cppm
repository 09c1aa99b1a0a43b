// SPDX-License-Identifier: MIT
//
// The module dovintu: `import dovintu;` gives dovintu::Metrics and dovintu::CounterMap, the very
// entities <dovintu/metrics.h> declares (the header, included in the global module fragment,
// stays their one definition), so a program may import the module in some files and include the
// header in others. Macros do not cross an import: the DOVINTU_VERSION_* lines need the header.
module;

#include <dovintu/metrics.h>

export module dovintu;

export namespace dovintu {
using dovintu::CounterMap;
using dovintu::Metrics;
}  // namespace dovintu
