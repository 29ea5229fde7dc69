#!/usr/bin/env bash
# Prints datecolor's version, as every place in the tree that holds it gives
# it, or refuses in one line that says what each place holds:
#   scripts/release/tree-version.sh [TREE]
# The Windows version resource and the package names are made from
# CMakeLists.txt's version by the build, so they follow it by themselves.
set -euo pipefail
tree=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

# Each place that holds the version, and the sed script that prints it from
# that file (the newest entry's, where the file holds a history; in NEWS.md,
# the first section's heading alone).
places=(
  CMakeLists.txt                                     's/^project(datecolor VERSION \([^ )]*\).*/\1/p'
  debian/changelog                                   '1s/^datecolor (\([^)-]*\)-[^)]*).*/\1/p'
  packaging/changelog                                '1s/^datecolor (\([^)]*\)).*/\1/p'
  packaging/invalid.datecolor.datecolor.metainfo.xml 's/^ *<release version="\([^"]*\)".*/\1/p'
  NEWS.md                                            '/^## /{s/^## \([0-9][0-9.]*\) (.*/\1/p;q}'
)

said=() versions=()
for ((i = 0; i < ${#places[@]}; i += 2)); do
  file=${places[i]}
  # The first line sed prints, taken by bash, since with | head -n 1 sed
  # would fail with SIGPIPE under pipefail once it prints more than head reads.
  found=$(sed -n "${places[i + 1]}" "$tree/$file")
  found=${found%%$'\n'*}
  if [[ -z $found ]]; then
    echo "tree-version: $file holds no version where one is looked for" >&2
    exit 1
  fi
  said+=("$file says $found")
  versions+=("$found")
done
distinct=$(printf '%s\n' "${versions[@]}" | sort -u | wc -l)
if ((distinct != 1)); then
  listing=$(printf '%s, ' "${said[@]}")
  echo "tree-version: the places that hold the version disagree: ${listing%, }" >&2
  exit 1
fi
echo "${versions[0]}"
