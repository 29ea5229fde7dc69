#!/usr/bin/env bash
# Builds the Debian packages twice for the tests, each time from a fresh copy
# of the source tree (scripts/helpers/source-files.sh's files) in a folder of its own
# name and depth, with scripts/build-debs.sh building in a scratch folder of
# its own: the amd64 packages, and with --arm64 the arm64 ones too. The
# first copy's packages are those the package, arm64 and autopkgtest tests
# check; the reproducibility test compares them with the second's. Leaves
# OUT/{first,second}/{amd64,arm64}/ with what build-debs.sh made there, and
# OUT/paths: the folders of both builds, one a line, that no program may
# hold. Nothing built before is used: OUT is made afresh.
#   build_debs_twice.sh SOURCE_DIR OUT [--arm64]
set -euo pipefail
source_dir=$1 out=$2
arches=(amd64)
[[ ${3:-} == --arm64 ]] && arches+=(arm64)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
copies=("$out/one/datecolor" "$out/elsewhere/much/deeper/datecolor-second")
: >"$out/paths"
for i in 0 1; do
  side=$([[ $i == 0 ]] && echo first || echo second)
  copy=${copies[i]}
  mkdir -p "$copy" "$copy.tmp"
  "$source_dir/scripts/helpers/copy-tree.sh" "$source_dir" "$copy"
  for arch in "${arches[@]}"; do
    TMPDIR=$copy.tmp "$copy/scripts/build-debs.sh" --arch "$arch" "$out/$side/$arch" \
      >"$out/$side-$arch.log" 2>&1 || {
      tail -n 30 "$out/$side-$arch.log"
      exit 1
    }
  done
  printf '%s\n' "$copy" "$copy.tmp" >>"$out/paths"
done
echo "$source_dir" >>"$out/paths"
# Nothing but the packages is kept of the builds.
rm -rf "$out/one" "$out/elsewhere"
