#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_check.sh elf ABIDIFF NM CXXFILT BASELINE LIBRARY HEADERS
# abi_check.sh pe OBJDUMP CXXFILT BASELINE LIBRARY
#
# HEADERS is the directory of the library's public header, metrics.h.
#
# Fails unless the shared library LIBRARY keeps the ABI recorded in BASELINE (abidw's XML, made
# from a build with debug information):
# - every symbol it exports is the registry's own (dovintu::), none of the standard library's;
# - ELF: abidiff finds no removed or changed function or variable, no changed type reachable from
#   them (the layout of Metrics) and no changed SONAME (libdovintu.so.<major> in a baseline of
#   that major version). What it adds is compatible: printed, not failed;
# - PE (a DLL, which libabigail cannot read): every symbol BASELINE records is exported by name,
#   the names being those of an ELF library built against the same standard library.
set -eu
format=$1
case $format in
  elf) abidiff=$2 lister=$3 cxxfilt=$4 baseline=$5 library=$6 headers=$7 ;;
  pe) lister=$2 cxxfilt=$3 baseline=$4 library=$5 ;;
  *) echo "abi_check.sh: unknown format $format" >&2; exit 2 ;;
esac

if [ ! -f "$baseline" ]; then
  cat <<TEXT
abi: no baseline is recorded for this standard library: $baseline is missing. If this build's
library is the ABI to keep, record it with: cmake --build <this build> --target abi_baseline
TEXT
  exit 1
fi

exports=$(mktemp)
trap 'rm -f "$exports"' EXIT
case $format in
  elf) "$lister" -D --defined-only --format=posix "$library" | awk '{ print $1 }' ;;
  # The name table's rows end with the name: "[   0] NAME" up to binutils 2.43, and from 2.44
  # "[   0] +base[   1]  0000 NAME" below a line of column titles. A blank line ends it.
  pe) "$lister" -p "$library" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
         table && /^[ \t]*$/ { table = 0 }
         table && /^[ \t]*\[ *[0-9]+\] / { print $NF }' ;;
esac | LC_ALL=C sort -u >"$exports"
[ -s "$exports" ] || { echo "abi: $library exports nothing that $lister can list"; exit 1; }

# Every export, whatever its name: a leaked instance of a standard template is an addition to
# abidiff, and an export that programs come to depend on.
foreign=$("$cxxfilt" <"$exports" | grep -v '^dovintu::' || true)
if [ -n "$foreign" ]; then
  cat <<TEXT
abi: $library exports symbols outside dovintu::, which escaped the export rules (DOVINTU_API,
cmake/dovintu.map):
$foreign
TEXT
  exit 1
fi

if [ "$format" = pe ]; then
  missing=$(sed -n "s/^ *<elf-symbol name='\([^']*\)'.*/\1/p" "$baseline" | LC_ALL=C sort -u |
    LC_ALL=C comm -23 - "$exports")
  if [ -n "$missing" ]; then
    printf 'abi: %s no longer exports these symbols of %s:\n%s\n' "$library" "$baseline" "$missing"
    exit 1
  fi
  echo "abi: $library exports every symbol of $baseline, and only the registry's own"
  exit 0
fi

# abidiff's exit status: 0 for no change, 4 for a change, plus 8 for an incompatible one; with
# additions left out, any change is a break.
status=0
"$abidiff" --fail-no-debug-info --no-added-syms --hd2 "$headers" "$baseline" "$library" ||
  status=$?
if [ "$status" -ne 0 ]; then
  cat <<TEXT

abi: $library breaks the ABI of $baseline (abidiff's exit status $status, its report above).
A removed or changed export, a changed type of Metrics or a changed SONAME breaks programs
built against the library: that is a new major version (DOVINTU_VERSION_MAJOR in metrics.h,
which the SOVERSION follows, and CHANGELOG.md), with a baseline of its own.
TEXT
  exit 1
fi
added=$("$abidiff" --hd2 "$headers" "$baseline" "$library" || true)
if [ -n "$added" ]; then
  printf 'abi: %s adds to the ABI of %s, compatibly:\n%s\n' "$library" "$baseline" "$added"
else
  echo "abi: $library has the ABI of $baseline"
fi
