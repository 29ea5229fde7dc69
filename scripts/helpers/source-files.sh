#!/usr/bin/env bash
# Prints the files that make up datecolor's sources, relative to the top of
# the tree, NUL-terminated and sorted. In a git work tree (its top) they are
# the tracked files, as they are in the work tree; in a plain copy of the
# tree without .git, every file but what builds leave behind: the folders
# .gitignore names (build*/, dist/, fuzz-campaign/), fonts (*.ttf), .git,
# debhelper's build folders (obj-*/) and its output in debian/. The orig
# tarball and the Debian package builds take their files from here.
#   scripts/helpers/source-files.sh [TREE]    (by default the tree this script is in)
set -euo pipefail
tree=$(cd "${1:-$(dirname "$0")/../..}" && pwd -P)
cd "$tree"
export LC_ALL=C

top=
if command -v git >/dev/null; then
  top=$(git rev-parse --show-toplevel 2>/dev/null || true)
fi
if [[ $top == "$tree" ]]; then
  # A tracked file deleted in the work tree is left out, as a commit of the
  # work tree would leave it.
  git ls-files -z --cached | while IFS= read -r -d '' file; do
    if [[ -e $file || -L $file ]]; then
      printf '%s\0' "$file"
    fi
  done | sort -zu
else
  find . \( -path ./.git -o -path './build*' -o -path ./dist -o -path ./fuzz-campaign \
    -o -path './obj-*' -o -path ./debian/.debhelper -o -path ./debian/tmp \
    -o -path ./debian/datecolor -o -path ./debian/datecolor-dbgsym \) -prune -o \
    \( -type f -o -type l \) ! -name '*.ttf' ! -path ./debian/files \
    ! -path './debian/*.substvars' ! -path './debian/*.debhelper.log' \
    ! -path ./debian/debhelper-build-stamp -printf '%P\0' | sort -z
fi
