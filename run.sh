#!/usr/bin/env bash
# Installs what is missing, builds datecolor and opens its window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh packages-run.txt
scripts/helpers/fresh-build-folders.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=$(nproc)
cmake --build build -j"$jobs" --target datecolor
# The program loads DejaVuSans.ttf from its working directory; the build
# stages the font next to the executable.
cd build && exec ./datecolor
