#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_exports.sh NM LIBRARY: fails unless every symbol the shared library exports is the
# registry's own (nothing from the standard library) and its out-of-line members are among them.
set -eu
exports=$("$1" -DC --defined-only "$2")
printf '%s\n' "$exports"
for member in 'Metrics()' 'Metrics(std::map<' 'clear()' 'keys'; do
  printf '%s\n' "$exports" | grep -qF " dovintu::Metrics::$member" ||
    { echo "abi: dovintu::Metrics::$member is not exported"; exit 1; }
done
if printf '%s\n' "$exports" | grep -v ' dovintu::'; then
  echo "abi: the lines above are exported but are not the registry's"
  exit 1
fi
