#!/usr/bin/env bash
# Copies the source files of the tree SOURCE (scripts/helpers/source-files.sh's
# files) into DEST, made if need be. With --later N it then moves the copy on
# N patch versions with scripts/release/new-version.sh, each release dated a
# day after the one before, so that the copy is the same from run to run,
# and prints the version it ends at, with CHANGE as each release's text.
#   scripts/helpers/copy-tree.sh [--later N CHANGE] SOURCE DEST
set -euo pipefail
steps=0
if [[ ${1:-} == --later ]]; then
  (($# >= 3)) || set -- usage
  steps=$2 change=$3
  shift 3
fi
if (($# != 2)) || [[ ! $steps =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [--later N CHANGE] SOURCE DEST" >&2
  exit 2
fi
source_dir=$1 dest=$2
mkdir -p "$dest"
"$source_dir/scripts/helpers/source-files.sh" "$source_dir" >"$dest/.files"
tar -C "$source_dir" --null --no-recursion -T "$dest/.files" -cf - | tar -C "$dest" -xf -
rm "$dest/.files"
((steps > 0)) || exit 0

version=$("$dest/scripts/release/tree-version.sh" "$dest")
IFS=. read -r major minor patch <<<"$version"
released=$(dpkg-parsechangelog -l "$dest/debian/changelog" -STimestamp)
for ((step = 1; step <= steps; step++)); do
  version=$major.$minor.$((patch + step))
  SOURCE_DATE_EPOCH=$((released + step * 86400)) "$dest/scripts/release/new-version.sh" "$version" \
    "$change" >/dev/null
done
echo "$version"
