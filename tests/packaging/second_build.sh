#!/usr/bin/env bash
# Builds both Debian packages a second time, from a copy of the source tree
# in another folder of another name and depth, with build folders outside
# the copy (the first builds' are inside their tree), for the test that compares
# them with the packages of the first builds (this build folder's, packed by
# cpack, and the arm64 build folder's). Leaves in OUT: amd64-first/,
# amd64-second/, arm64-first/ and arm64-second/, each holding its .deb, and
# paths, the folders of both builds, one a line, that no program may hold.
#   second_build.sh SOURCE_DIR BUILD_DIR ARM64_BUILD_DIR OUT
set -euo pipefail
source_dir=$1 build_dir=$2 arm64_build=$3 out=$4
rm -rf "$out"
copy=$out/elsewhere/much/deeper/datecolor-second
mkdir -p "$copy" "$out"/{amd64,arm64}-{first,second}
tar -C "$source_dir" --anchored --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . |
  tar -C "$copy" -xf -

# The copy is the same commit: its packages carry the commit's time, as a
# clone's would.
if [[ -z ${SOURCE_DATE_EPOCH:-} &&
  $(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) == "$(cd "$source_dir" && pwd -P)" ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out/amd64-first" >"$out/amd64-first.log"
amd64_build=$out/elsewhere/builds/amd64
arm64_second_build=$out/elsewhere/builds/arm64
cmake -S "$copy" -B "$amd64_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DDATECOLOR_BENCH=OFF >"$out/amd64-second.log"
cmake --build "$amd64_build" -j2 --target datecolor >>"$out/amd64-second.log"
cpack --config "$amd64_build/CPackConfig.cmake" -G DEB -B "$out/amd64-second" \
  >>"$out/amd64-second.log"

cp "$arm64_build"/package/*_arm64.deb "$out/arm64-first/"
DATECOLOR_ARM64_BUILD=$arm64_second_build "$copy/scripts/build-arm64.sh" >"$out/arm64-second.log"
cp "$arm64_second_build"/package/*_arm64.deb "$out/arm64-second/"

printf '%s\n' "$source_dir" "$build_dir" "$arm64_build" "$copy" "$amd64_build" \
  "$arm64_second_build" "$out" >"$out/paths"
# Nothing but the packages is kept of the second builds.
rm -rf "$out/elsewhere"
