#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The performance guard's fairness, shown: the registry rewritten one way at a time in a scratch
# copy of this tree (never here), each variant built as the release preset builds it and judged
# by the guard. A correct variant, written otherwise than the landed code, must pass; a regression
# must fail on a row of the member it changes, and on no other row; and no variant may move a
# count of the bare map, which is compiled without the registry's header.
#
#   bench/variants.sh run CXX...   one line per variant and compiler, tab-separated: the variant,
#                                  the compiler, the rows that failed ("-" for none), and "as
#                                  expected" or "UNEXPECTED" and why; exits 1 if any is unexpected.
#                                  On standard error, "inventory: variant COMPILER VARIANT MEMBER"
#                                  for each (a CI cell's inventory lists them)
#   bench/variants.sh table        reads such lines on standard input, writes a markdown table
#
# With VARIANTS_KEEP=DIR, run keeps each guard's table in DIR/COMPILER-VARIANT.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# The guard's rows of each member of the registry.
declare -A rows_of=(
  [lookup]="LookupHit LookupInsert"
  [keys]="Keys"
  [constructor]="ConstructCopy ConstructMove"
  [set]="SetCopy SetMoveEmpty SetMoveFull"
  [clear]="Clear"
  [destructor]="Destroy"
)

# The variants: name, the member a regression changes ("-" for correct code), and what it is.
# Each is made by the function variant_NAME (its dashes as underscores), in the scratch copy's
# root.
variants=(
  "landed|-|the registry as it is"
  "clear-swap|-|\`clear\` swaps with an empty map"
  "clear-erase-range|-|\`clear\` by \`erase(begin(), end())\`"
  "clear-assign-empty|-|\`clear\` assigns an empty map"
  "clear-unique-lock|-|\`clear\` locks with a \`std::unique_lock\`"
  "constructor-move-assign|-|the constructor move-assigns its parameter"
  "constructor-set-move|-|the constructor calls \`set(std::move(seed))\`"
  "constructor-swap|-|the constructor swaps its parameter in"
  "set-move-assign|-|\`set\` move-assigns its parameter"
  "lookup-hint|-|\`operator[]\` by \`lower_bound\` and \`emplace_hint\`"
  "keys-emplace-back|-|\`keys\` by \`emplace_back\`"
  "destructor-out-of-line|-|the destructor declared, defaulted in metrics.cpp"
  "keys-lock|keys|\`keys\` takes the lock"
  "keys-temporary|keys|\`keys\` builds a temporary per key"
  "keys-no-reserve|keys|\`keys\` without \`reserve\`"
  "set-lock|set|\`set\` takes the lock"
  "set-copy-twice|set|\`set\` copies its parameter once more"
  "clear-lock-twice|clear|\`clear\` takes the lock twice"
  "clear-erase-each|clear|\`clear\` erases entry by entry"
  "constructor-set-copy|constructor|the constructor calls \`set(seed)\`"
  "destructor-erase-each|destructor|the destructor erases entry by entry under the lock"
  "destructor-lock|destructor|the destructor takes the lock"
  "lookup-lock|lookup|\`operator[]\` takes the lock"
  "lookup-find-first|lookup|\`operator[]\` searches with \`find\`, then inserts with \`[]\`"
)

# edit FILE FROM TO: replaces the text FROM by TO in FILE; fails if FROM is not there, so that a
# variant whose edit no longer applies cannot pass as the landed code.
edit() {
  FROM=$2 TO=$3 perl -0777 -i -pe '$n += s/\Q$ENV{FROM}\E/$ENV{TO}/; END { exit($n ? 0 : 3) }' "$1" ||
    { echo "variants: '$2' is not in $1" >&2; return 1; }
}

lock='const std::lock_guard<std::mutex> guard(mtx);'
ctor='Metrics::Metrics(CounterMap seed) : counters(std::move(seed)) {}'
set_body='{ counters.swap(replacement); }'
lookup_body='{ return counters[key]; }'
deleted_copy='  Metrics(const Metrics&) = delete;'

variant_landed() { :; }
variant_clear_swap() { edit metrics.cpp '  counters.clear();' '  CounterMap().swap(counters);'; }
variant_clear_erase_range() {
  edit metrics.cpp '  counters.clear();' '  counters.erase(counters.begin(), counters.end());'
}
variant_clear_assign_empty() { edit metrics.cpp '  counters.clear();' '  counters = CounterMap();'; }
variant_clear_unique_lock() {
  edit metrics.cpp "$lock" 'const std::unique_lock<std::mutex> guard(mtx);'
}
variant_constructor_move_assign() {
  edit metrics.cpp "$ctor" 'Metrics::Metrics(CounterMap seed) { counters = std::move(seed); }'
}
variant_constructor_set_move() {
  edit metrics.cpp "$ctor" 'Metrics::Metrics(CounterMap seed) { set(std::move(seed)); }'
}
variant_constructor_swap() {
  edit metrics.cpp "$ctor" 'Metrics::Metrics(CounterMap seed) { counters.swap(seed); }'
}
variant_set_move_assign() { edit metrics.h "$set_body" '{ counters = std::move(replacement); }'; }
variant_lookup_hint() {
  edit metrics.h "$lookup_body" '{
    auto it = counters.lower_bound(key);
    if (it == counters.end() || key < it->first) it = counters.emplace_hint(it, key, 0u);
    return it->second;
  }'
}
variant_keys_emplace_back() {
  edit metrics.cpp 'list.push_back(entry.first);' 'list.emplace_back(entry.first);'
}
variant_destructor_out_of_line() {
  edit metrics.h "$deleted_copy" "  ~Metrics();
$deleted_copy"
  edit metrics.cpp 'Metrics::Metrics() = default;' 'Metrics::Metrics() = default;
Metrics::~Metrics() = default;'
}
variant_keys_lock() {
  edit metrics.cpp '  std::vector<std::string> list;' "  $lock
  std::vector<std::string> list;"
}
variant_keys_temporary() {
  edit metrics.cpp 'list.push_back(entry.first);' 'list.push_back(std::string(entry.first));'
}
variant_keys_no_reserve() { edit metrics.cpp '  list.reserve(counters.size());' ''; }
variant_set_lock() {
  edit metrics.h "$set_body" "{
    $lock
    counters.swap(replacement);
  }"
}
variant_set_copy_twice() {
  edit metrics.h "$set_body" '{
    CounterMap copy(replacement);
    counters.swap(copy);
  }'
}
variant_clear_lock_twice() {
  edit metrics.cpp "  $lock" "  { const std::lock_guard<std::mutex> first(mtx); }
  $lock"
}
variant_clear_erase_each() {
  edit metrics.cpp '  counters.clear();' '  while (!counters.empty()) counters.erase(counters.begin());'
}
variant_constructor_set_copy() { edit metrics.cpp "$ctor" 'Metrics::Metrics(CounterMap seed) { set(seed); }'; }
variant_destructor_erase_each() {
  edit metrics.h "$deleted_copy" "  ~Metrics() {
    $lock
    while (!counters.empty()) counters.erase(counters.begin());
  }
$deleted_copy"
}
variant_destructor_lock() { edit metrics.h "$deleted_copy" "  ~Metrics() { $lock }
$deleted_copy"; }
variant_lookup_lock() {
  edit metrics.h "$lookup_body" "{
    $lock
    return counters[key];
  }"
}
variant_lookup_find_first() {
  edit metrics.h "$lookup_body" '{
    auto it = counters.find(key);
    return it != counters.end() ? it->second : counters[key];
  }'
}

# failed_rows OUTPUT: the guard's rows whose verdict is a failure, and "guard" for a failure
# outside the table (a count missing, a rule of the guard's own); "-" for none.
failed_rows() {
  awk -F' \\| ' '
    /^\| / && $NF ~ /^FAIL/ { sub(/^\| /, "", $1); printf "%s%s", sep, $1; sep = " " }
    /^perf_guard: / && !/^perf_guard: (ok|FAILED|measured with )/ { printf "%sguard", sep; sep = " " }
    END { if (sep == "") printf "-"; print "" }' <<<"$1"
}

# bare_counts OUTPUT: the bare map's counts of each row, which no variant of the registry may move.
bare_counts() {
  awk -F' \\| ' '/^\| [A-Z]/ && !/^\| operation / { print $1, $2, $4 }' <<<"$1"
}

# judge MEMBER FAILED: whether the failed rows are what the variant must give.
judge() {
  local member=$1 failed=$2 row
  if [ "$member" = - ]; then
    [ "$failed" = - ]
    return
  fi
  [ "$failed" != - ] || return 1
  for row in $failed; do
    [[ " ${rows_of[$member]} " == *" $row "* ]] || return 1
  done
}

run() {
  local cxx entry name member build compiler output failed moved landed_bare="" verdict status=0
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/build"
  tar -c --exclude=./build --exclude=./.git . | tar -x -C "$scratch"
  mkdir "$scratch/pristine"
  cp metrics.h metrics.cpp "$scratch/pristine/"
  for cxx in "$@"; do
    build="$scratch/build/$cxx"
    (cd "$scratch" && CXX=$cxx cmake --preset release -B "$build" --fresh >"$build.log" 2>&1) ||
      { cat "$build.log" >&2; return 1; }
    mkdir -p "$build/counts"
    cmake --build "$build" --target perf_guard >"$build.variant.log" 2>&1 ||
      { cat "$build.variant.log" >&2; return 1; }
    compiler=$("$build/bin/perf_guard" compiler)
    for entry in "${variants[@]}"; do
      IFS="|" read -r name member _ <<<"$entry"
      cp "$scratch/pristine/metrics.h" "$scratch/pristine/metrics.cpp" "$scratch/"
      (cd "$scratch" && "variant_${name//-/_}")
      moved=""
      if ! cmake --build "$build" --target perf_guard >"$build.variant.log" 2>&1; then
        failed="build"
      else
        output=$("$build/bin/perf_guard" check valgrind "$build/counts" || true)
        failed=$(failed_rows "$output")
        [ "$name" != landed ] || landed_bare=$(bare_counts "$output")
        [ "$(bare_counts "$output")" = "$landed_bare" ] || moved=" (the bare map's counts moved)"
        if [ -n "${VARIANTS_KEEP:-}" ]; then
          mkdir -p "$VARIANTS_KEEP"
          printf '%s\n' "$output" >"$VARIANTS_KEEP/${compiler// /-}-$name.md"
        fi
      fi
      if judge "$member" "$failed" && [ -z "$moved" ]; then
        verdict="as expected"
      else
        verdict="UNEXPECTED$moved" status=1
      fi
      printf '%s\t%s\t%s\t%s\n' "$name" "$compiler" "$failed" "$verdict"
      echo "inventory: variant $compiler $name ${member/#-/passes}" >&2
    done
  done
  return $status
}

# table: the lines of `run`, from every environment, as one table: a row per variant, a column
# per compiler.
table() {
  local described
  described=$(printf '%s\n' "${variants[@]}")
  awk -F'\t' -v described="$described" '
    BEGIN {
      n = split(described, lines, "\n")
      for (i = 1; i <= n; ++i) {
        split(lines[i], part, "|")
        order[i] = part[1]; member[part[1]] = part[2]; what[part[1]] = part[3]
      }
    }
    {
      if (!($2 in seen)) { seen[$2] = 1; compilers[++c] = $2 }
      cell = ($3 == "-") ? "passes" : "fails " $3
      if ($4 != "as expected") cell = "**" cell ", " tolower($4) "**"
      result[$1, $2] = cell
    }
    END {
      printf "| variant | changes | expected |"
      for (j = 1; j <= c; ++j) printf " %s |", compilers[j]
      printf "\n|---|---|---|"
      for (j = 1; j <= c; ++j) printf "---|"
      print ""
      for (i = 1; i <= n; ++i) {
        v = order[i]
        printf "| %s | %s | %s |", v, what[v], member[v] == "-" ? "passes" : "fails on `" member[v] "`"
        for (j = 1; j <= c; ++j) printf " %s |", ((v, compilers[j]) in result) ? result[v, compilers[j]] : "not run"
        print ""
      }
    }'
}

case "${1:-}" in
  run) shift; [ $# -gt 0 ] || set -- g++ clang++; run "$@" ;;
  table) table ;;
  *) echo "usage: bench/variants.sh run CXX... | bench/variants.sh table" >&2; exit 2 ;;
esac
