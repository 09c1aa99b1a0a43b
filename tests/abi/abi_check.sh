#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_check.sh LISTER CXXFILT LIBRARY [ABIDIFF BASELINE]
#
# Fails unless the shared library LIBRARY exports only the registry's own symbols and, given
# ABIDIFF and BASELINE, keeps the ABI recorded in BASELINE (abidw's XML, made from a build with
# debug information by the same compiler and standard library):
# - Every symbol it exports belongs to namespace dovintu, judged on its demangled name: the
#   entity a name denotes, not the types in its return type or template arguments. LISTER lists
#   them: nm for an ELF library, objdump (its export table) for a DLL (LIBRARY named *.dll), whose
#   names MinGW-w64 mangles as ELF's are.
# - abidiff (libabigail's, which must run; it reads no DLL) finds no removed or changed function,
#   variable or type reachable from them (the layout of Metrics), and neither the SONAME nor the
#   architecture changed. Its exit status and its report must both say so; what it adds is
#   compatible and printed.
set -eu
[ $# -eq 3 ] || { [ $# -eq 5 ] && [ -n "$5" ]; } ||
  { echo "usage: abi_check.sh LISTER CXXFILT LIBRARY [ABIDIFF BASELINE]" >&2; exit 2; }
lister=$1 cxxfilt=$2 library=$3 abidiff=${4:-} baseline=${5:-}

case $library in
  # The name table's rows end with the name: "[   0] NAME" up to binutils 2.43, and from 2.44
  # "[   0] +base[   1]  0000 NAME" below a line of column titles. A blank line ends it.
  *.dll) exports=$("$lister" -p "$library" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
         table && /^[ \t]*$/ { table = 0 }
         table && /^[ \t]*\[ *[0-9]+\] / { print $NF }' | LC_ALL=C sort -u) ;;
  *) exports=$("$lister" -D --defined-only --format=posix "$library" | awk '{ print $1 }' |
    LC_ALL=C sort -u) ;;
esac
[ -n "$exports" ] || { echo "abi: $library exports nothing that $lister can list"; exit 1; }

# The entity each demangled name denotes: special names' prefixes dropped, operators' symbols
# hidden, then every <...> and (...) group; what is left is "[return type] name [qualifiers]".
foreign=$(printf '%s\n' "$exports" | "$cxxfilt" | awk '
  {
    s = $0
    special = "^(typeinfo name|typeinfo|vtable|VTT|guard variable|TLS init function|TLS wrapper " \
              "function) for |^(non-virtual |virtual |covariant return )?thunk to "
    while (sub(special, "", s)) {}
    gsub(/operator(<<=|>>=|<=>|<<|>>|<=|>=|->\*|->|\(\)|<|>)/, "operator@", s)
    out = ""; depth = 0
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c == "<" || c == "(") depth++
      else if (c == ">" || c == ")") depth--
      else if (depth == 0) out = out c
    }
    n = split(out, word, " ")
    while (n > 1 && word[n] ~ /^(const|volatile|&|&&|noexcept)$/) n--
    name = word[n]
    # "operator new", "operator unsigned int": the operator is the name.
    for (i = 1; i <= n; i++) if (word[i] ~ /(^|::)operator$/) { name = word[i]; break }
    if (name !~ /^dovintu::/) print $0
  }')
if [ -n "$foreign" ]; then
  cat <<TEXT
abi: $library exports symbols outside dovintu::, which escaped the export rules (DOVINTU_API,
cmake/dovintu.map):
$foreign
TEXT
  exit 1
fi
if [ -z "$abidiff" ]; then
  echo "abi: $library exports the registry's symbols only"
  exit 0
fi

version=$("$abidiff" --version 2>&1) || true
case $version in
  *abidiff:\ [0-9]*) ;;
  *) printf 'abi: "%s" is not libabigail'"'"'s abidiff (its --version: %s)\n' "$abidiff" "$version"
    exit 1 ;;
esac

# abidiff's status: bit 1 an error, 2 a usage error, 4 a change, 8 an incompatible one. Its
# summary lines count each kind of change: "... summary: 0 Removed, 1 Changed (3 filtered out),
# 2 Added ...". A pass needs the status and the report to agree that nothing but additions changed.
# A missing or unreadable file is abidiff's error to report. Given fewer than two files, it
# compares nothing and exits 0: the files go first, so that no option can take one as its value.
status=0
report=$("$abidiff" "$baseline" "$library" --fail-no-debug-info 2>&1) || status=$?
printf '%s\n' "$report"
verdict=$(printf '%s\n' "$report" | awk -v status="$status" '
  /changes summary:/ {
    if (match($0, /[0-9]+ Removed/) && substr($0, RSTART) + 0 > 0) breaks = breaks " removed"
    if (match($0, /[0-9]+ Changed/) && substr($0, RSTART) + 0 > 0) breaks = breaks " changed"
    if (match($0, /[0-9]+ Added/) && substr($0, RSTART) + 0 > 0) added = 1
  }
  /SONAME changed/ { soname = 1 }
  /architecture changed/ { architecture = 1 }
  END {
    if (soname) breaks = breaks " the SONAME changed"
    if (architecture) breaks = breaks " the architecture changed"
    if (status % 4 != 0) print "abidiff could not compare them (exit status " status ")"
    else if (breaks != "") print "abidiff reports a break:" breaks " (exit status " status ")"
    else if (status >= 8) print "abidiff calls a change incompatible (exit status " status ")"
    else if (status == 4 && !added) print "abidiff reports a change but no addition (exit status 4)"
  }')
if [ -n "$verdict" ]; then
  cat <<TEXT

abi: $library breaks the ABI of $baseline: $verdict.
A removed or changed export, a changed type of Metrics or a changed SONAME breaks programs
built against the library: that is a new major version (DOVINTU_VERSION_MAJOR in metrics.h,
which the SOVERSION follows, and CHANGELOG.md), with a baseline of its own.
TEXT
  exit 1
fi
if [ "$status" -eq 4 ]; then
  echo "abi: $library adds to the ABI of $baseline, compatibly"
else
  echo "abi: $library has the ABI of $baseline"
fi
