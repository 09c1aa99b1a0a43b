#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_check.sh elf|pe LISTER CXXFILT BASELINE LIBRARY [ABIDIFF]
#
# Fails unless the shared library LIBRARY keeps the ABI recorded in BASELINE (abidw's XML, made
# from a build with debug information). LISTER is nm for an ELF library, objdump for a DLL.
# - Every symbol it exports is the registry's own (dovintu::), none of the standard library's.
# - With ABIDIFF: abidiff finds no removed or changed function or variable, no changed type
#   reachable from them (the layout of Metrics) and no changed SONAME (libdovintu.so.<major>, as
#   the baseline of that major version records it). What it adds is compatible: printed.
#   abidiff compares the debug information of a compiler with that of the same compiler only.
# - Without (a DLL, which libabigail cannot read, or a compiler with no baseline of its own):
#   every symbol BASELINE records is still exported by name; additions are printed.
set -eu
format=$1 lister=$2 cxxfilt=$3 baseline=$4 library=$5 abidiff=${6:-}
case $format in
  elf | pe) ;;
  *) echo "abi_check.sh: unknown format $format" >&2; exit 2 ;;
esac

if [ ! -f "$baseline" ]; then
  cat <<TEXT
abi: no baseline is recorded for this standard library and compiler: $baseline is missing.
If this build's library is the ABI to keep (the first build of a new major version, whose
SONAME is new), record it with: cmake --build <this build> --target abi_baseline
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

if [ -z "$abidiff" ]; then
  recorded=$(mktemp)
  trap 'rm -f "$exports" "$recorded"' EXIT
  # What the library defines, not what it needs (undefined-elf-function-symbols and the like).
  awk -F "'" '/<elf-(function|variable)-symbols>/ { defined = 1 }
              /<\/elf-(function|variable)-symbols>/ { defined = 0 }
              defined && /<elf-symbol name=/ { print $2 }' "$baseline" |
    LC_ALL=C sort -u >"$recorded"
  missing=$(LC_ALL=C comm -23 "$recorded" "$exports" | "$cxxfilt")
  if [ -n "$missing" ]; then
    printf 'abi: %s no longer exports these symbols of %s:\n%s\n' "$library" "$baseline" "$missing"
    exit 1
  fi
  added=$(LC_ALL=C comm -13 "$recorded" "$exports" | "$cxxfilt")
  if [ -n "$added" ]; then
    printf 'abi: %s adds to the symbols of %s:\n%s\n' "$library" "$baseline" "$added"
  fi
  echo "abi: $library exports every symbol of $baseline, and only the registry's own"
  exit 0
fi

# abidiff's exit status: 0 for no change, 4 for a change, plus 8 for an incompatible one; with
# additions left out, any change is a break.
status=0
"$abidiff" --fail-no-debug-info --no-added-syms "$baseline" "$library" ||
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
added=$("$abidiff" "$baseline" "$library" || true)
if [ -n "$added" ]; then
  printf 'abi: %s adds to the ABI of %s, compatibly:\n%s\n' "$library" "$baseline" "$added"
else
  echo "abi: $library has the ABI of $baseline"
fi
