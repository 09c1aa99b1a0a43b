#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Writes the fuzzer's seed corpus, tests/fuzz/corpus/, one file per case below. Every ordinary
# test run replays these files; a fuzzing run starts from them.
#
# The input format, read front to back (bytes past the end read as 0):
#   operation  one byte, taken modulo 6:
#     0 look a key up and add a counter to it     key, counter
#     1 hold the reference of a key's counter     key
#     2 set from a map, lvalue if the byte is odd map, byte
#     3 clear
#     4 compare the registry with the model
#     5 replace the registry by one seeded from   map
#   key        a byte below 0x80 picks from the pool "" a ab abc A \x80 a\xff access error
#              (modulo 9); 0x80 + n is followed by the key's n bytes (n below 32)
#   counter    four bytes, little-endian
#   map        a byte, modulo 9, for the number of entries, then key and counter for each
set -eu
cd "$(dirname "$0")/corpus"
# shellcheck disable=SC2059 # each seed is written by a printf format of its own
seed() { name=$1; shift; printf "$@" >"$name"; }

# The driver's work: "access" counted twice, "error" read.
seed lookups '\0\7\1\0\0\0''\0\7\1\0\0\0''\0\10\0\0\0\0''\4'
# A counter at 2^32 - 1 incremented wraps to 0.
seed wrap '\0\7\377\377\377\377''\0\7\1\0\0\0''\4'
# A held counter follows its entry while new keys go in around it, until clear removes it.
seed held-reference '\1\7''\0\7\5\0\0\0''\0\202xy\3\0\0\0''\0\201\0\1\0\0\0''\0\0\2\0\0\0''\4''\3''\4'
# NUL inside and at the end of keys, the empty key, and keys that are prefixes of each other.
seed nul-and-prefix '\0\203a\0b\1\0\0\0''\0\202a\0\1\0\0\0''\0\201\0\1\0\0\0''\0\0\1\0\0\0''\0\2\1\0\0\0''\0\3\1\0\0\0''\4'
# Bytes of 128 and more after the ASCII keys with the same start.
seed high-bytes '\0\5\1\0\0\0''\0\6\1\0\0\0''\0\201\377\1\0\0\0''\0\201\177\1\0\0\0''\0\1\1\0\0\0''\4'
# A registry seeded from a map, then counted on.
seed seeded '\5\3\7\12\0\0\0\10\0\0\0\0\206hits.x\52\0\0\0''\4''\0\7\1\0\0\0''\4'
# set from an lvalue and from an rvalue, sharing keys with what is there, then clear.
seed set-then-clear '\0\1\1\0\0\0''\2\2\1\5\0\0\0\3\6\0\0\0\1''\4''\2\1\5\7\0\0\0\0''\4''\3''\4'
