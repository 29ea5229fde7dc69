#!/usr/bin/env bash
# Cross-builds datecolor for 64-bit ARM Linux (Debian's arm64: Raspberry Pi
# OS, the Linux of ARM Chromebooks, ARM laptops) on a Debian 12 x86-64
# machine, and packs dist/datecolor_<version>_arm64.deb.
#
# It compiles with Debian's cross toolchain against Debian's own arm64
# libraries, installed beside the machine's own (multiarch), from
# packages-arm64.txt; the icon tools that run during the build are built for
# this machine. On an arm64 machine ./run.sh builds natively and
# (cd build && cpack -G DEB) packs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build_dir=${DATECOLOR_ARM64_BUILD:-$here/build-arm64}
jobs=$(nproc)

say() { echo "build-arm64: $*"; }
die() {
  echo "build-arm64: $*" >&2
  exit 1
}

if [[ $(dpkg --print-architecture) != amd64 ]]; then
  die "this cross build runs on x86-64 (amd64); here ./run.sh builds natively and (cd build && cpack -G DEB) packs"
fi

# Adds arm64 to dpkg's architectures if needed, and installs the arm64
# libraries, the cross toolchain and qemu-user-static.
scripts/install-deps.sh packages-run.txt packages-arm64.txt

# embed_rgba runs on this machine during the cross build.
cmake -S tools -B "$build_dir/host-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir/host-tools" -j"$jobs" >/dev/null

cmake -S . -B "$build_dir/program" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DDATECOLOR_BENCH=OFF \
  -DDATECOLOR_EMBED_RGBA="$build_dir/host-tools/embed_rgba" >/dev/null
cmake --build "$build_dir/program" -j"$jobs"

# The package, its entries dated from the commit (packaging/installed_size.cmake).
rm -rf "$build_dir/package"
(cd "$build_dir/program" && cpack -G DEB -B "$build_dir/package" >"$build_dir/cpack.log" 2>&1) || {
  cat "$build_dir/cpack.log" >&2
  die "packing failed"
}
mkdir -p dist
debs=("$build_dir"/package/*_arm64.deb)
[[ -f ${debs[0]} ]] || die "cpack made no arm64 package; its log is $build_dir/cpack.log"
cp "${debs[0]}" dist/
say "made dist/$(basename "${debs[0]}")"
