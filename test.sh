#!/usr/bin/env bash
# Installs what is missing, builds datecolor twice (plain, and with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDATECOLOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

status=0
echo "== sanitizer build"
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
echo "== plain build"
(cd build && ctest --output-on-failure -j"$jobs") || status=1
exit $status
