#!/usr/bin/env bash
# Runs Debian's shellcheck over every shell script of the tree: those named
# *.sh, those whose first line starts a shell (#!/bin/sh, bash, dash, with
# or without a space after the #!), and those sourced by others, which say
# "# shellcheck shell=bash" on theirs.
# Besides its usual checks it reports a function that runs where set -e is
# off (the condition of if, !, || or &&), a command whose failure another
# command's success hides, a variable named in capitals that nothing sets,
# and a use of which. A finding is mended or silenced on its line with the
# reason. Prints the scripts checked; exits 1 on any finding.
#   tests/unit/check-shell-scripts.sh [TREE]    (by default the tree this script is in)
set -euo pipefail
tree=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$tree"

# The tree's files, listed first so that a failure to list them fails here.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
scripts/helpers/source-files.sh "$tree" >"$list"
scripts=()
while IFS= read -r -d '' file; do
  [[ -f $file && ! -L $file ]] || continue
  first=$(head -n 1 "$file" | tr -d '\0')
  if [[ $file == *.sh ||
    $first =~ ^'#!'[[:blank:]]*(/usr)?/bin/(env\ )?(ba|da)?sh([[:space:]]|$) ||
    $first == '# shellcheck shell='* ]]; then
    scripts+=("$file")
  fi
done <"$list"
# Findings left in files whose bytes stay as they are, with the reason:
# debian/ changes only with the long archive check
# (scripts/checks/check-debian-archive.sh), and the launcher's bytes are in the
# packages. Each is a path in an argument: $(nproc) in -j, which cannot fail,
# and readlink -f in dirname, whose failure leaves "." where the cd after it
# fails.
declare -A left=(
  [debian/tests/installed]=SC2312
  [packaging/datecolor.in]=SC2312
)
checks=check-set-e-suppressed,check-extra-masked-returns,check-unassigned-uppercase,deprecate-which
printf 'check-shell-scripts: %s\n' "${scripts[@]}"
status=0
plain=()
for file in "${scripts[@]}"; do
  if [[ -n ${left[$file]:-} ]]; then
    shellcheck --external-sources --severity=style --enable="$checks" --exclude="${left[$file]}" \
      "$file" || status=1
  else
    plain+=("$file")
  fi
done
shellcheck --external-sources --severity=style --enable="$checks" "${plain[@]}" || status=1
exit "$status"
