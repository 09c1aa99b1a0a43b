#!/bin/sh
# SPDX-License-Identifier: MIT
#
# abi_check.sh ABIDIFF BASELINE LIBRARY: compares the shared library just built with the ABI
# recorded for this release, and fails on any difference.
set -u
abidiff=$1 baseline=$2 library=$3
"$abidiff" "$baseline" "$library" && { echo "abi: as recorded in $baseline"; exit 0; }
status=$?
cat <<TEXT

abi: $library no longer has the ABI recorded in $baseline (abidiff exit status $status, report
above). The class's layout and its inline operator[] and set are compiled into every program that
uses the library, so any change to the members of Metrics, or to an exported signature, reaches
them all. To go on:
  1. Review the report: is the change intended?
  2. If it breaks compatibility (a member added, removed or retyped, a size or a layout changed,
     a signature changed or removed), raise DOVINTU_VERSION_MAJOR in metrics.h: the SOVERSION
     follows it. Note the change in CHANGELOG.md.
  3. Record the new ABI from the shared preset's build:
       abidw --no-corpus-path --out-file $baseline $library
TEXT
exit 1
