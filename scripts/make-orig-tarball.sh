#!/usr/bin/env bash
# Makes datecolor's upstream tarball for its Debian source package,
# OUTDIR/datecolor_<version>.orig.tar.gz, from the source tree this script is
# in, and prints its path. It holds the files scripts/helpers/source-files.sh lists
# (the tracked files in a git clone, the tree less build output in a plain
# copy) but debian/, which the source package keeps in its .debian.tar.xz,
# under datecolor-<version>/. The same files give the same bytes from any
# folder: entries in name order, owned by root, with fixed permissions
# (0644, 0755 for programs and folders) and the time of debian/changelog's
# latest entry, packed by tar and gzip -n.
#   scripts/make-orig-tarball.sh OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
die() {
  echo "make-orig-tarball: $*" >&2
  exit 1
}
if (($# != 1)); then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
export LC_ALL=C
unset GZIP TAR_OPTIONS

changelog=$here/debian/changelog
source=$(dpkg-parsechangelog -l "$changelog" -SSource)
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
epoch=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
upstream=${version#*:}
upstream=${upstream%-*}
project=$(sed -n 's/^project(datecolor VERSION \([^ )]*\).*/\1/p' "$here/CMakeLists.txt")
if [[ $project != "$upstream" ]]; then
  die "debian/changelog's version $version is not CMakeLists.txt's $project"
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$source-$upstream
mkdir "$stage/$top"
"$here/scripts/helpers/source-files.sh" "$here" | grep -zv '^debian/' |
  tar -C "$here" --null --no-recursion -T - -cf - | tar -C "$stage/$top" -xf -

tarball=${source}_$upstream.orig.tar.gz
tar -C "$stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mode=u=rwX,go=rX --mtime="@$epoch" -cf - "$top" | gzip -9n >"$stage/$tarball"
mv "$stage/$tarball" "$out/$tarball"
echo "$out/$tarball"
