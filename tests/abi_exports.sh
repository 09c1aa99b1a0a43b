#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_exports.sh elf|pe TOOL LIBRARY BASELINE: fails unless the symbols the shared library
# exports are exactly those recorded in BASELINE, one mangled name a line: the registry's own
# members, nothing of the standard library's. TOOL is nm for an ELF library, objdump for a DLL.
# With no BASELINE recorded it fails, printing the exports to review and record.
set -eu
format=$1 tool=$2 library=$3 baseline=$4
exports=$(mktemp)
trap 'rm -f "$exports"' EXIT
case $format in
  elf) "$tool" -D --defined-only --format=posix "$library" | awk '{ print $1 }' ;;
  # The name table's rows end with the name: "[   0] NAME" up to binutils 2.43, and from 2.44
  # "[   0] +base[   1]  0000 NAME" below a line of column titles. A blank line ends it.
  pe) "$tool" -p "$library" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
         table && /^[ \t]*$/ { table = 0 }
         table && /^[ \t]*\[ *[0-9]+\] / { print $NF }' ;;
  *) echo "abi_exports.sh: unknown format $format" >&2; exit 2 ;;
esac | LC_ALL=C sort -u >"$exports"
[ -s "$exports" ] || { echo "abi: $library exports nothing that $tool can list"; exit 1; }
if [ ! -f "$baseline" ]; then
  cat <<TEXT
abi: no list of exports is recorded for this standard library: $baseline is missing.
$library exports:
$(cat "$exports")
If these are the registry's own members and nothing else, record them in $baseline.
TEXT
  exit 1
fi
if LC_ALL=C sort -u "$baseline" | diff -u - "$exports"; then
  echo "abi: the exports of $library are those recorded in $baseline"
  exit 0
fi
cat <<TEXT

abi: $library does not export what $baseline records (lines with - are missing, lines with +
are new). Removing or changing an exported symbol breaks every program linked against the
library: that is a new major version (DOVINTU_VERSION_MAJOR in metrics.h, and CHANGELOG.md).
A new symbol that is not the registry's own means something escaped the export rules
(DOVINTU_API, cmake/dovintu.map).
TEXT
exit 1
