#!/usr/bin/env bash
# Builds the amd64 packages of the version after this tree's, as a release
# builds them for the Debian release this machine runs, for the upgrade
# test: in a copy of the tree (scripts/helpers/source-files.sh's files),
# scripts/release/new-version.sh sets the next patch version, X.Y.(Z+1),
# the release's changelog entry names this machine's release
# (X.Y.(Z+1)-1~debNNu1, scripts/lib/debian-builds.sh), and
# scripts/build-debs.sh builds the source package and the amd64 packages
# without their build-time tests (nocheck), into OUT/amd64.
#   build_next_version_debs.sh SOURCE_DIR OUT
set -euo pipefail
source_dir=$1 out=$2
here=$source_dir
die() {
  echo "build_next_version_debs: $*" >&2
  exit 1
}
# shellcheck source=scripts/lib/debian-builds.sh
. "$source_dir/scripts/lib/debian-builds.sh"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
[[ -n ${debian_number[$release]:-} ]] ||
  die "this machine runs $release, for which datecolor makes no release (${debian_releases[*]})"
rm -rf "$out"
mkdir -p "$out/tree"
out=$(cd "$out" && pwd)
# The new entries carry a fixed date, so that the packages do not change
# from one day's run to the next.
"$source_dir/scripts/helpers/copy-tree.sh" --later 1 "The upgrade test's later version." \
  "$source_dir" "$out/tree" >/dev/null
release_tree "$out/tree" "$release" "$out/release-tree"
rm -rf "$out/tree"
jobs=$(nproc)
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" TMPDIR=$out "$out/release-tree/scripts/build-debs.sh" \
  --arch amd64 "$out/amd64" >"$out/build.log" 2>&1 || {
  tail -n 30 "$out/build.log"
  exit 1
}
rm -rf "$out/release-tree"
