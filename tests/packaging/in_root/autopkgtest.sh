#!/usr/bin/env bash
# Inside a throwaway system: runs the package's autopkgtest against the
# amd64 package in DEBS with autopkgtest's null runner, which installs it
# into this system.
#   autopkgtest.sh DEBS
set -euo pipefail
deb=$(ls "$1"/datecolor_*_amd64.deb)
dsc=$(ls "$1"/datecolor_*.dsc)
autopkgtest --no-built-binaries "$deb" "$dsc" -- null
