#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/performance.md from what the performance guard, its variants (bench/variants.sh),
# the benchmark and the compilers print, on every compiler that CI runs the guard with: g++ 12 and
# clang 14 here, g++ 14 and clang 19 in a Debian 13 root, g++ 16 and clang 21 in a testing root
# (.ci/debian-root).
#
#   bench/performance_doc.sh            measures everywhere and writes docs/performance.md
#   bench/performance_doc.sh measure [module]
#                                       measures in this environment only, printing markdown, and
#                                       the variants' lines, each after "@@variant<TAB>"; with
#                                       `module`, the module's cost too (g++ 14 or later, clang and
#                                       clang-scan-deps, as in the Debian 13 root)
#   bench/performance_doc.sh plots      makes only the section on the alternatives again, its
#                                       figures and plots (docs/plots/), from a run here
#   bench/performance_doc.sh judge BIN DIR
#                                       CI's judgement of the benchmark BIN's figures (below)
#
# Takes some eight minutes here (the plots' run alone, `plots`, some two); timings want a quiet
# machine. The single-thread figures are pinned to one CPU (PERF_DOC_CPU, by default the last),
# the threads' to PERF_DOC_CPUS (by default the last eight), both in taskset's syntax. The plots
# are made in a scratch directory and moved into place only once all of it has succeeded.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu=${PERF_DOC_CPU:-$(($(nproc) - 1))}
threads_cpus=${PERF_DOC_CPUS:-$(($(nproc) > 8 ? $(nproc) - 8 : 0))-$(($(nproc) - 1))}
rounds=7  # of each benchmark of the plots, each in a process of its own
repeats=15  # compiles timed per command in the module's measurement

# median: the median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# seconds COMMAND...: the median wall time of `repeats` runs of COMMAND, in seconds.
seconds() {
  local i start
  for ((i = 0; i < repeats; ++i)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    echo $(($(date +%s%N) - start))
  done | median | awk '{ printf "%.4f\n", $1 / 1e9 }'
}

compiler_name() { "$1" --version | head -n 1 | sed -E 's/ \(.*\)//; s/^Debian //; s/ version//'; }

# build CXX DIR: the guard and the benchmark, built as the release preset builds them.
build() {
  local cxx=$1 dir=$2
  mkdir -p "$dir"
  CXX=$cxx cmake --preset release -B "$dir" --fresh >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; return 1; }
  cmake --build "$dir" --target perf_guard metrics_bench >>"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; return 1; }
}

# guard CXX DIR: the guard's table for that compiler.
guard() {
  local cxx=$1 dir=$2
  build "$cxx" "$dir"
  mkdir -p "$dir/counts"
  echo "### Instructions, $(compiler_name "$cxx")"
  echo
  "$dir/bin/perf_guard" check valgrind "$dir/counts" | grep -v '^perf_guard: \(ok\|measured with .*\)$'
  echo
}

# bench DIR CXX: the registry over the bare map per operation at 16, 1024 and 16384 keys, each
# benchmark in a process of its own (bench/plots.py run), in the order the benchmark lists them.
bench() {
  local dir=$1 cxx=$2
  echo "### Time, $(compiler_name "$cxx")"
  echo
  rm -f "$dir/time.csv"
  bench/plots.py run "$dir/time.csv" "$rounds" '^[A-Za-z]*/(16|1024|16384)/(registry|map)/' \
    -- taskset -c "$cpu" "$dir/bin/metrics_bench"
  bench/plots.py times "$dir/time.csv"
  echo
}

# need: fails, before anything is measured, naming what the plots need and lack.
need() {
  local missing=()
  command -v cmake >/dev/null || missing+=("cmake (cmake)")
  command -v ninja >/dev/null || missing+=("ninja (ninja-build)")
  command -v taskset >/dev/null || missing+=("taskset (util-linux)")
  command -v xmllint >/dev/null || missing+=("xmllint (libxml2-utils)")
  /usr/bin/python3 -c 'import matplotlib' 2>/dev/null || missing+=("matplotlib (python3-matplotlib)")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "performance_doc.sh: the plots need ${missing[*]}" >&2
    return 1
  fi
}

# cpus LIST: fails unless this machine has the CPUs LIST names (taskset's syntax).
cpus() {
  taskset -c "$1" true 2>/dev/null ||
    { echo "performance_doc.sh: cannot run on CPU(s) $1 of $(nproc)" >&2; return 1; }
}

# alternatives BIN WORK: the benchmark's figures at every size (the single-thread ones on the CPU
# `cpu`, the threads' on `threads_cpus`), any figure at scale too wide measured again (twice at
# most, else it fails), the same-work agreement judged, and the plots, into WORK; prints the
# section on the alternatives that opens docs/performance.md.
alternatives() {
  local bin=$1 work=$2 wide again table compiler shared machine minutes started=$SECONDS
  local figures=$work/figures.csv
  echo "performance_doc.sh: single-thread figures on CPU $cpu (PERF_DOC_CPU), threads on CPUs" \
    "$threads_cpus (PERF_DOC_CPUS), of $(nproc)" >&2
  bench/plots.py run "$figures" "$rounds" '-^Threads/' -- taskset -c "$cpu" "$bin" || return
  bench/plots.py run "$figures" "$rounds" '^Threads/' -- taskset -c "$threads_cpus" "$bin" || return
  for again in 1 2; do
    wide=$(bench/plots.py wide "$figures") || return
    [ -n "$wide" ] || break
    echo "performance_doc.sh: measuring again ($again) what is too wide: $wide" >&2
    bench/plots.py run "$figures" "$rounds" "$wide" -- taskset -c "$cpu" "$bin" || return
  done
  wide=$(bench/plots.py wide "$figures") || return
  if [ -n "$wide" ]; then
    echo "performance_doc.sh: still too wide to publish: $wide" >&2
    return 1
  fi
  bench/plots.py judge "$work/figures.csv" >/dev/null || return
  "$bin" --benchmark_list_tests >"$work/list" || return
  table=$(bench/plots.py draw "$work/figures.csv" "$work/plots" "$work/list") || return
  table=$(grep -v '^inventory: ' <<<"$table")
  compiler=$(sed -n 's/^# compiler: //p' "$figures")
  shared=$(sed -n 's/^# cpus, threads: //p' "$work/figures.csv" | tr ',' '\n' | wc -l)
  machine=$(sed -n 's/^# machine cpus: //p' "$work/figures.csv")
  minutes=$(((SECONDS - started + 59) / 60))
  cat <<EOF
## Against the alternatives

The time of each operation on the registry and on what a user would otherwise pick: the bare
\`std::map<std::string, std::uint32_t>\` that the registry wraps, a \`std::unordered_map\` of the
same (its keys collected and then sorted, where the registry's \`keys\` lists them in order), and a
\`std::map\` behind a \`std::mutex\` that every call on it takes (\`bench/peers.cpp\`), from one
thread; and counting from 1, 2, 4 and 8 threads in the two ways the README gives. Built by
$compiler as the release preset builds it, with the C library's allocator, on a
machine of $machine CPUs: one thread pinned to one CPU, the threads each pinned to one of
$shared CPUs$( ((shared < 8)) && echo " (8 threads share them, two to a CPU at most)").
A lookup is timed per key, counting per event, the other operations per call on the whole map.
How the same work is made to take the same time on every choice, whatever ran before it, is
in the header of \`bench/metrics_bench.cpp\`.

Each benchmark, one choice at one size, runs alone in a process of its own, $rounds times: in each
round the choices of a size run one after another, in an order turned by one each round. Each
figure is the median over the rounds of each process's fastest iteration (what else the machine
runs only ever adds time); a ratio is the median of the rounds' ratios, each a choice's time over
the bare map's in the same round. The band in the plots is the interquartile range of the rounds,
and the ± in the tables half of it, over the median. Where an iteration takes a microsecond or
more, at 4096 keys or more, a ratio whose ± exceeds 15%, or a time of the bare map whose ±
exceeds 20%, is measured again, and the run fails rather than publish it;
so does a run where a choice that does the bare map's work (every lookup, \`keys\`, a copy into
a new map, a move into a full one, \`clear\`, the destruction, on the registry and on the map
behind a mutex) does not take its time within 10% at 4096 keys and more.
The largest map is 16,384 keys. With larger ones, how fast a process ran depended more on where
the system put its pages than on the choice: on the machine these figures come from, idle, ten
processes in a row each copying a map of 65,536 keys into a full one took 8.7 to 11.7 ms, where
another run gave 3.5 ms. A choice then measures its process, not itself.
A move into an empty map, or into a new one, is one call of tens of nanoseconds, close to what
reading the clock costs: those figures are the clock's ticks as much as the move, so neither
their spread nor a run again is held to them.

$(sed -n 's/^| \([A-Za-z]*\) | .*/\1/p' <<<"$table" | grep -vx 'operation\|way' |
    while read -r operation; do echo "![$operation](plots/$operation.svg)"; done)
![Threads](plots/Threads.svg)

Each choice's time over the bare map's, which is in its own row (below 1 is faster), and the
time per event counting from threads:

$table

Which to pick:

- **Counting, with the keys listed rarely** (a report at exit): a \`std::unordered_map\`. A lookup
  hashes the key once where a tree compares it with a key at each level, so it gains as the map
  grows; listing the keys in order means sorting them, which costs more than the tree's walk.
- **Keys listed often, or wanted in order** (periodic reports, snapshots compared): the registry,
  or the bare map. The registry costs what the bare map costs, but for \`set\` from an lvalue,
  which copies first ([below](#why-set-from-an-lvalue-costs-more)), and tens of nanoseconds more
  where it moves a map in.
- **Several threads counting:** a registry per thread, merged through \`keys()\` and
  \`operator[]\` once the threads are joined. It takes no lock, so each thread counts at its own
  speed and the merge costs a lookup per key of each registry; one registry under a mutex makes
  every event take the lock, which the threads contend for.

The figures are \`docs/plots/figures.csv\`, from which \`bench/plots.py draw\` makes the plots and
the tables again, byte for byte. To measure and make them again (the measurement took $minutes
minutes here, the build aside; it needs python3 with matplotlib, xmllint, Google Benchmark and
the README's install line: on Debian, \`python3-matplotlib libxml2-utils libbenchmark-dev\`), the
single-thread figures on CPU \`PERF_DOC_CPU\` (by default the last) and the threads on
\`PERF_DOC_CPUS\` (by default the last eight), in taskset's syntax; it checks its tools first,
and changes nothing unless it succeeds:

\`\`\`sh
bench/performance_doc.sh plots
\`\`\`
EOF
}

# place WORK: the plots, the figures and WORK/performance.md moved into place.
place() {
  local work=$1
  rm -f docs/plots/*.svg docs/plots/benchmark.json docs/plots/figures.csv
  mv "$work"/plots/*.svg docs/plots/
  mv "$work/figures.csv" docs/plots/figures.csv
  mv "$work/performance.md" docs/performance.md
}

# build_bench WORK: the benchmark built as the bench preset builds it, in WORK/build; prints its
# path.
build_bench() {
  local work=$1
  if ! { cmake --preset bench -B "$work/build" && cmake --build "$work/build" --target metrics_bench; } \
    >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    return 1
  fi
  if [ ! -x "$work/build/bin/metrics_bench" ]; then
    echo "performance_doc.sh: the plots need Google Benchmark (libbenchmark-dev)" >&2
    return 1
  fi
  echo "$work/build/bin/metrics_bench"
}

# plots: the section on the alternatives made again, between the file's opening comment and
# "## Against the bare map", from a build and a run in a scratch directory; the tree changes
# only once everything has succeeded.
plots() {
  local section bin work
  need && cpus "$cpu" && cpus "$threads_cpus" || return
  work=$(mktemp -d)
  # shellcheck disable=SC2064 # the directory is known now
  trap "rm -rf '$work'" EXIT
  bin=$(build_bench "$work") || return
  section=$(alternatives "$bin" "$work") || return
  section=$section awk '
    !placed && /-->$/ { print; print ""; print ENVIRON["section"]; print ""; placed = 1; skip = 1; next }
    skip && /^## Against the bare map$/ { skip = 0 }
    !skip' docs/performance.md >"$work/performance.md"
  place "$work"
}

# judge BIN DIR: what CI runs of the benchmark BIN, pinned to one CPU, into DIR: every benchmark
# briefly (16 and 128 keys, 1 and 2 threads), plotted, each operation BIN lists with its plot
# and each plot's lines its own choice's figures; then the same-work pairs at 4096 and 16384 keys,
# long enough to judge, judged.
judge() {
  local bin=$1 dir=$2
  need && cpus "$cpu" || return
  mkdir -p "$dir"
  "$bin" --benchmark_list_tests >"$dir/list"
  rm -f "$dir/brief.csv" "$dir/judged.csv"
  bench/plots.py run "$dir/brief.csv" 3 '/(16|128|1|2)/' -- taskset -c "$cpu" "$bin"
  bench/plots.py draw "$dir/brief.csv" "$dir/plots" "$dir/list"
  bench/plots.py run "$dir/judged.csv" 5 "^($(bench/plots.py pairs))/(4096|16384)/(registry|map|locked)/" \
    -- taskset -c "$cpu" "$bin"
  bench/plots.py judge "$dir/judged.csv"
}

# module CXX: a consumer compiled with `import dovintu;` against one with the #include, with and
# without the dependency scan, and the module's own build, in seconds and in include compiles.
module() {
  local cxx=$1 work scan_deps major
  work=$(mktemp -d)
  mkdir -p "$work/include/dovintu"
  cp metrics.h "$work/include/dovintu/metrics.h"
  cp dovintu.cppm "$work/dovintu.cppm"
  local body='int main() {
  dovintu::Metrics metrics;
  ++metrics["requests"];
  return static_cast<int>(metrics.keys().size());
}'
  printf 'import dovintu;\n%s\n' "$body" >"$work/import.cpp"
  printf '#include <dovintu/metrics.h>\n%s\n' "$body" >"$work/include.cpp"
  local flags=(-std=c++20 -O3 -DNDEBUG)
  local build scan compile header
  (
    cd "$work"
    if [[ $cxx == g++* ]]; then
      "$cxx" "${flags[@]}" -fmodules-ts -Iinclude -x c++ -c dovintu.cppm -o dovintu.o
      build=$(seconds "$cxx" "${flags[@]}" -fmodules-ts -Iinclude -x c++ -c dovintu.cppm -o dovintu.o)
      compile=$(seconds "$cxx" "${flags[@]}" -fmodules-ts -c import.cpp -o import.o)
      scan=$(seconds "$cxx" "${flags[@]}" -fmodules-ts -E -x c++ import.cpp -MD -MF import.d \
        -fdeps-file=import.ddi -fdeps-target=import.o -fdeps-format=p1689r5 -o import.i)
    else
      major=$("$cxx" -dumpversion)
      scan_deps=$(command -v clang-scan-deps || command -v "clang-scan-deps-${major%%.*}")
      "$cxx" "${flags[@]}" -Iinclude --precompile dovintu.cppm -o dovintu.pcm
      build=$(
        seconds bash -c "'$cxx' ${flags[*]} -Iinclude --precompile dovintu.cppm -o dovintu.pcm &&
                         '$cxx' ${flags[*]} -c dovintu.pcm -o dovintu.o"
      )
      compile=$(seconds "$cxx" "${flags[@]}" -fmodule-file=dovintu=dovintu.pcm -c import.cpp -o import.o)
      scan=$(seconds "$scan_deps" -format=p1689 -- "$cxx" "${flags[@]}" -c import.cpp -o import.o)
    fi
    header=$(seconds "$cxx" "${flags[@]}" -Iinclude -c include.cpp -o include.o)
    awk -v name="$(compiler_name "$cxx")" -v h="$header" -v c="$compile" -v s="$scan" -v b="$build" \
      'BEGIN { printf "| %s | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.3f s | %.2f |\n", name, h, c, c / h, s, (c + s) / h, b, b / h }'
  )
  rm -rf "$work"
}

measure() {
  local cxx
  for cxx in g++ clang++; do
    guard "$cxx" "build/perf-doc-$cxx"
  done
  bench build/perf-doc-g++ g++
  if [ "${1:-}" = module ]; then
    modules
  fi
  # A variant that does not do what it should is shown as such in the table, not hidden.
  { bench/variants.sh run g++ clang++ || true; } | sed 's/^/@@variant\t/'
}

modules() {
  echo "### The module"
  echo
  echo "| compiler | \`#include\` | \`import\` | ratio | scan | import and scan, ratio | module's build | in include compiles |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for cxx in g++ clang++; do
    module "$cxx"
  done
  echo
}

# section SUITE [module]: the measurement in a root of SUITE, with the packages CI gives it.
section() {
  local suite=$1 what=${2:-} purposes
  purposes=$(awk -v s="$suite" '$1 == s { print $2 }' .ci/packages | tr '\n' ' ')
  DOVINTU_ROOT_FRESH=1 DOVINTU_ROOT_PURPOSES="$purposes" .ci/debian-root "$suite" \
    "echo @@begin; PERF_DOC_CPU=$cpu bash bench/performance_doc.sh measure $what; echo @@end" |
    sed -n '/^@@begin$/,/^@@end$/p' | sed '1d;$d'
}

write() {
  local host peers trixie forky allowances variants work bin
  need && cpus "$cpu" && cpus "$threads_cpus" || return
  work=$(mktemp -d)
  # shellcheck disable=SC2064 # the directory is known now
  trap "rm -rf '$work'" EXIT
  host=$(measure)
  bin=$(build_bench "$work") || return
  peers=$(alternatives "$bin" "$work") || return
  trixie=$(section trixie module)
  forky=$(section forky)
  allowances=$(build/perf-doc-g++/bin/perf_guard allowances)
  variants=$(printf '%s\n' "$host" "$trixie" "$forky" | sed -n 's/^@@variant\t//p' |
    bench/variants.sh table)
  host=$(grep -v '^@@variant' <<<"$host")
  trixie=$(grep -v '^@@variant' <<<"$trixie")
  forky=$(grep -v '^@@variant' <<<"$forky")
  cat >"$work/performance.md" <<EOF
# Performance

<!-- Made by bench/performance_doc.sh from the guard's, the benchmark's and the compilers' own
output; run it again rather than editing this file. -->

$peers

## Against the bare map

What \`dovintu::Metrics\` costs against a bare \`std::map<std::string, std::uint32_t>\` doing the
same thing, operation by operation. The workload (\`bench/workload.h\`) gives each operation two
sides, the registry's and the bare map's, as functions in a file of their own under
\`bench/operations/\`, on the same keys (dotted names of 10 to 40 bytes). The performance guard
counts their instructions and the benchmark times them. The figures are of one run
($(date -u +%Y-%m-%d), $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), each build made
as the release preset makes it (\`-O3 -DNDEBUG\`, the library static).

To make this file again (about eight minutes here, in roots made by \`.ci/debian-root\`):

\`\`\`sh
bench/performance_doc.sh
\`\`\`

## The allowances

The guard (\`bench/perf_guard.cpp\`, the test \`perf_guard\`, label \`perf\`) runs every operation
under callgrind, collecting inside the operations' functions only, with a bump allocator so that
the C library's heap does not blur the counts; each side is prepared, and run, from a fresh 1 MiB
boundary of it, the bare map's objects made before the registry's, so that where the bare map's
keys lie (which moves what the C library's string comparison counts) does not depend on the
registry. It counts each operation at 16 and at 1000 keys
and solves the registry's cost over the bare map into a part per call (per key for the lookups)
and a part per entry of the map; each part is judged against an allowance of its own, for the
reason given, and nothing more. So a fixed cost cannot hide in per-entry slack, nor the reverse.
\`perf_guard allowances\` prints this table from the one in the guard's source:

$allowances

The bare map's sides (\`bench/operations/map/\`) are a target of their own that cannot find
\`metrics.h\`: editing the registry cannot change how the yardstick is compiled, and the table
below checks that no variant of the registry moves one of its counts.

Every run the guard also checks itself: it measures two sizes, the larger at least 1000 keys;
each operation of the workload has exactly one allowance, starts from what it declares on both
sides (no map, an empty one or the fixture's entries: \`Destroy\` destroys a full registry, where
a destructor that erases entry by entry cannot hide) and has a count on both sides at both sizes;
each part of each allowance is within the ceiling of its kind (a fixed allowance raised tenfold
fails there); and three canaries fail in the part they are made for, judged by the ceiling of
their allowance's kind, so that no allowance the guard admits lets them pass: the bare map's copy
of the keys without \`reserve\`, judged by the allowance of \`keys\`, per entry; the bare map's
\`clear\` taking a lock twice, judged by that of \`clear\`, per call; and the bare map destroyed
under a lock, judged by that of \`Destroy\`, per call, whose ceiling (30) is below what a lock
costs (some 60). A canary that passes fails the guard; in its row, "allowed" gives the ceilings.
It prints the compiler it was built with; given \`DOVINTU_PERF_COMPILER\` (\`"GNU 12"\`,
\`"Clang 14"\`), as CI's cells give it, it fails when it measured another. Where the checks are
required (\`DOVINTU_REQUIRE_CHECKS\`), a guard that reports itself skipped fails.

## Fair at both ends

Each variant below is the registry rewritten one way (\`bench/variants.sh\` applies each edit to
a scratch copy of the tree, builds it as the release preset does and runs the guard): correct code
written otherwise must pass, and a regression must fail on a row of the member it changes and on
no other row, and leave every count of the bare map as the landed code leaves it. A cell names
the rows that failed.

$variants

A lock taken in the constructor is not among them: it costs 99 to 122 instructions per call here,
about what the constructor written as \`set(std::move(seed))\` costs with clang 14 (91), so no
fixed allowance tells the two apart on every compiler.

## Debian 12

$host

## Debian 13

$trixie

## Debian testing

$forky

## Reading the tables

- **Instructions** are exact and repeat from run to run: each side's count at 16 and at 1000 keys,
  then the registry's cost over the bare map solved from them, per call and per entry, each beside
  what its allowance permits.
- **Time** is measured as the plots are ([above](#against-the-alternatives)): each side alone in
  a process of its own, $rounds rounds on one pinned CPU, each iteration timing only the call with
  its preparation untimed, with the C library's allocator. A time is the median over the rounds of
  each process's fastest iteration, a ratio the median of the rounds' own ratios, and each ± half
  the interquartile range over the median: a ratio is worth reading where it differs from 1 by
  more than its ±.
- **The module** rows time one consumer's compile, median of $repeats, with \`import dovintu;\`
  against the same file with \`#include <dovintu/metrics.h>\`; "import and scan" adds the
  dependency scan that a build with modules runs on each file first; the module's own build (its
  interface and object) is given in include compiles. The consumer is a few lines that count
  and list keys, so the ratios say what the header's own parse and instantiation cost; a file
  that includes more of the standard library gains less.

## Why \`set\` from an lvalue costs more

\`set\` takes its argument by value, so an lvalue is copied into the parameter before the
registry is touched and the copy is then swapped into place: a failed allocation leaves the
registry as it was. \`m = seed\` reuses the target's nodes instead, and a failure leaves it half
old, half new. The price is a whole second map allocated before the old entries go: cheap in
instructions with the guard's bump allocator (its allowance alone has a per-entry part of the
copy's kind), and the one clear difference in time, with the C library's allocator.
EOF
  place "$work"
}

case "${1:-}" in
  measure) measure "${2:-}" ;;
  modules) modules ;;
  plots) plots ;;
  judge) judge "$2" "$3" ;;
  "") write ;;
  *) echo "usage: bench/performance_doc.sh [measure [module] | plots | judge BIN DIR]" >&2; exit 2 ;;
esac
