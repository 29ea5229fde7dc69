#!/usr/bin/env bash
# Installs what is missing, builds datecolor three times (plain, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and cross-built for
# Windows) and runs every test: the Windows build's run under Wine, from the
# plain build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh packages-run.txt packages-test.txt
jobs=$(nproc)

scripts/build-windows.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDATECOLOR_BENCH=ON \
  -DDATECOLOR_WINDOWS_BUILD="$PWD/build-win64" >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDATECOLOR_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"

status=0
echo "== sanitizer build"
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
echo "== plain build"
(cd build && ctest --output-on-failure -j"$jobs") || status=1
exit $status
