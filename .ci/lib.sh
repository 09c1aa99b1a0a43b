# SPDX-License-Identifier: MIT
#
# Sourced by the scripts of .ci: what more than one of them needs, once.
# shellcheck shell=bash

ci_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# package_lines SUITE: "PURPOSE PACKAGE..." for each line of SUITE in .ci/packages.
package_lines() {
  local line
  while read -r -a line; do
    [ "${line[0]:-}" != "$1" ] || echo "${line[*]:1}"
  done <"$ci_dir/packages"
}

# packages_of SUITE PURPOSE...: the packages of those purposes' lines of SUITE, one a line; fails
# naming a purpose that has no line.
packages_of() {
  local suite=$1 purpose found words lines
  shift
  lines=$(package_lines "$suite")
  for purpose in "$@"; do
    found=0
    while read -r -a words; do
      if [ "${words[0]:-}" = "$purpose" ]; then printf '%s\n' "${words[@]:1}"; found=1; fi
    done <<<"$lines"
    [ "$found" = 1 ] || { echo ".ci/packages has no line \"$suite $purpose\"" >&2; return 1; }
  done
}

# copy_tree DIR: the work tree's files into DIR as they are, tracked or untracked but not ignored
# (so no builds); a file deleted but not yet committed is skipped.
copy_tree() {
  (cd "$ci_dir/.." && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$1"
}
