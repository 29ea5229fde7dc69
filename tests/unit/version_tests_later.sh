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
next=$("$source_dir/scripts/helpers/copy-tree.sh" --later 2 "A later version, for the tests." \
  "$source_dir" "$tree")
DATECOLOR_TREE=$tree DATECOLOR_TREE_VERSION=$next "$version_tests"
