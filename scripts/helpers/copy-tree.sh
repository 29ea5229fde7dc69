#!/usr/bin/env bash
# Copies the source files of the tree SOURCE (scripts/helpers/source-files.sh's
# files) into DEST, made if need be. With --later N it then moves the copy on
# N patch versions with scripts/release/new-version.sh, each release dated a
# day after the one before, so that the copy is the same from run to run,
# and prints the version it ends at, with CHANGE as each release's text.
# With --commit it makes the copy a git repository of one commit, MESSAGE,
# dated by its changelog, as a release is made from a commit.
#   scripts/helpers/copy-tree.sh [--later N CHANGE] [--commit MESSAGE] SOURCE DEST
set -euo pipefail
usage() {
  echo "usage: $0 [--later N CHANGE] [--commit MESSAGE] SOURCE DEST" >&2
  exit 2
}
steps=0 message=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --later)
      if (($# < 3)) || [[ ! $2 =~ ^[0-9]+$ ]]; then usage; fi
      steps=$2 change=$3
      shift 3
      ;;
    --commit)
      (($# >= 2)) || usage
      message=$2
      shift 2
      ;;
    *) usage ;;
  esac
done
(($# == 2)) || usage
source_dir=$1 dest=$2
mkdir -p "$dest"
"$source_dir/scripts/helpers/source-files.sh" "$source_dir" >"$dest/.files"
tar -C "$source_dir" --null --no-recursion -T "$dest/.files" -cf - | tar -C "$dest" -xf -
rm "$dest/.files"
if ((steps > 0)); then
  version=$("$dest/scripts/release/tree-version.sh" "$dest")
  IFS=. read -r major minor patch <<<"$version"
  released=$(dpkg-parsechangelog -l "$dest/debian/changelog" -STimestamp)
  for ((step = 1; step <= steps; step++)); do
    version=$major.$minor.$((patch + step))
    SOURCE_DATE_EPOCH=$((released + step * 86400)) "$dest/scripts/release/new-version.sh" \
      "$version" "$change" >/dev/null
  done
  echo "$version"
fi
if [[ -n $message ]]; then
  git -C "$dest" init -q
  git -C "$dest" add -A
  # The commit carries the changelog's time, so that it is the same each run.
  when="$(dpkg-parsechangelog -l "$dest/debian/changelog" -STimestamp) +0000"
  GIT_AUTHOR_DATE=$when GIT_COMMITTER_DATE=$when git -C "$dest" -c user.name=copy-tree \
    -c user.email=copy-tree@invalid commit -q -m "$message"
fi
