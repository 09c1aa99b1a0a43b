#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Builds consumer.cpp as a pkg-config user would, against the install in PREFIX, and runs it.
#   pkg_config.sh PKG_CONFIG PREFIX LIBDIR BINDIR OUTPUT COMPILER [FLAG...] -- [EMULATOR...]
# The program gets an rpath to the library folder, as a shared library needs, and checks that
# the header's version is what pkg-config reports; it is compiled as C++11 with -Werror, so that
# warning flags in the package's Cflags fail its build.
set -eu
pkg_config=$1 prefix=$2 libdir=$3 bindir=$4 output=$5
shift 5
compile=""
while [ "$1" != "--" ]; do compile="$compile '$1'"; shift; done
shift
export PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH=""
export WINEPATH="$prefix/$bindir"  # a DLL is found there under wine
version=$("$pkg_config" --modversion dovintu)
mkdir -p "$(dirname "$output")"
eval "$compile -std=c++11 -Werror \"-DDOVINTU_EXPECTED_VERSION=\\\"$version\\\"\"" \
  "'$(dirname "$0")/consumer.cpp'" -o "'$output'" "$("$pkg_config" --cflags --libs dovintu)" \
  "'-Wl,-rpath,$prefix/$libdir'"
"$@" "$output"
