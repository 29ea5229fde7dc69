#!/usr/bin/env bash
# Cross-builds datecolor for 64-bit ARM Linux (Debian's arm64: Raspberry Pi
# OS, the Linux of ARM Chromebooks, ARM laptops) on a Debian 12 x86-64
# machine: the program in build-arm64/program, for the tests to run under
# qemu, and the Debian packages from debian/ in build-arm64/package
# (scripts/build-debs.sh --arch arm64), of which it copies
# dist/datecolor_<version>_arm64.deb (<version> being the Debian one, such
# as 1.0.0-1).
#
# It compiles with Debian's cross toolchain against Debian's own arm64
# libraries, installed beside the machine's own (multiarch), from
# packages-arm64.txt; the icon tools that run during the build are built for
# this machine. On an arm64 machine ./run.sh builds natively and
# scripts/build-debs.sh OUTDIR packs.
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
  die "this cross build runs on x86-64 (amd64); here ./run.sh builds natively and scripts/build-debs.sh OUTDIR packs"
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

# The Debian packages, cross-built from the source package in a scratch
# folder of their own; their entries carry debian/changelog's time.
rm -rf "$build_dir/package"
scripts/build-debs.sh --arch arm64 "$build_dir/package"
mkdir -p dist
debs=("$build_dir"/package/datecolor_*_arm64.deb)
[[ -f ${debs[0]} ]] || die "no arm64 package in $build_dir/package"
cp "${debs[0]}" dist/
say "made dist/$(basename "${debs[0]}")"
