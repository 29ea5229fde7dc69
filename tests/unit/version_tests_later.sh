#!/usr/bin/env bash
# Runs the version tests on a copy of the tree (scripts/helpers/source-files.sh's
# files) that scripts/release/new-version.sh has moved on twice, to X.Y.(Z+1) and
# X.Y.(Z+2), so that no test holds only at the version the tree has now, or
# for as many releases as its changelogs and metainfo hold now.
#   version_tests_later.sh SOURCE_DIR VERSION_TESTS
set -euo pipefail
source_dir=$1 version_tests=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
files=$("$source_dir/scripts/helpers/source-files.sh" "$source_dir" | tr '\0' '\n')
tar -C "$source_dir" --no-recursion -T - -cf - <<<"$files" | tar -C "$tree" -xf -

version=$("$tree/scripts/release/tree-version.sh")
IFS=. read -r major minor patch <<<"$version"
released=$(dpkg-parsechangelog -l "$tree/debian/changelog" -STimestamp)
for step in 1 2; do
  next=$major.$minor.$((patch + step))
  SOURCE_DATE_EPOCH=$((released + step * 86400)) "$tree/scripts/release/new-version.sh" "$next" \
    "A later version, for the tests." >/dev/null
done
DATECOLOR_TREE=$tree DATECOLOR_TREE_VERSION=$next "$version_tests"
