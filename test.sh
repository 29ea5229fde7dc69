#!/usr/bin/env bash
# Installs what is missing, builds datecolor three times (plain, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and cross-built for
# Windows) and its font fuzzer twice (against Debian's Allegro and FreeType,
# and against those of the Windows build, built with the sanitizers), and
# runs every test from the plain build and the sanitizer build: among them
# the Windows build's under Wine, the Debian packages built from the source
# package (for amd64, and cross-built for arm64 and run under qemu) and
# the fuzzers'.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

# The Windows build and the arm64 package are cross builds from x86-64,
# with Debian's x86-64 cross compilers; elsewhere their tests are left out.
arch=$(dpkg --print-architecture)
cross_builds=()
if [[ $arch == amd64 ]]; then
  scripts/install-deps.sh packages-run.txt packages-test.txt packages-arm64.txt
  scripts/build-windows.sh
  cross_builds=(-DDATECOLOR_WINDOWS_BUILD="$PWD/build-win64" -DDATECOLOR_ARM64=ON)
else
  scripts/install-deps.sh packages-run.txt packages-test.txt
  echo "== skipping the Windows tests and the arm64 cross-build tests: both builds are made on" \
    "x86-64 (amd64) with Debian's cross compilers, and the Windows program is an x86-64 one;" \
    "this machine is $arch, where the plain build below and its package are its native ones"
fi
# What is tested is built after the set-up above: a build folder made before
# the packages that builds read last changed (by an earlier ./run.sh, say,
# before this script installed the test packages) is built afresh.
scripts/helpers/fresh-build-folders.sh build build-asan build-fuzz build-fuzz-vendor
fuzz_deps=$(tests/fuzz/build-fuzz-deps.sh | tail -n 1)
CC=clang CXX=clang++ cmake -S tests/fuzz/fuzzer -B build-fuzz >/dev/null
cmake --build build-fuzz -j"$jobs"
CC=clang CXX=clang++ cmake -S tests/fuzz/fuzzer -B build-fuzz-vendor -DDATECOLOR_FUZZ_DEPS="$fuzz_deps" >/dev/null
cmake --build build-fuzz-vendor -j"$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDATECOLOR_BENCH=ON \
  "${cross_builds[@]}" -DDATECOLOR_FUZZ_BUILDS="$PWD/build-fuzz;$PWD/build-fuzz-vendor" >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDATECOLOR_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"

status=0
echo "== sanitizer build"
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
echo "== plain build"
(cd build && ctest --output-on-failure -j"$jobs") || status=1
exit $status
