#!/usr/bin/env bash
# Inside a throwaway system: runs the package's autopkgtest against the
# amd64 package in DEBS with autopkgtest's null runner, which installs it
# into this system, and the tests' dependencies with it.
#   autopkgtest.sh DEBS
set -euo pipefail
deb=$(ls "$1"/datecolor_*_amd64.deb)
dsc=$(ls "$1"/datecolor_*.dsc)
# The system comes without package lists; apt resolves the tests'
# dependencies against the archive's, as in Debian's CI.
apt-get update -q
autopkgtest --no-built-binaries "$deb" "$dsc" -- null
