#!/usr/bin/env bash
# Prints one line that changes whenever the system's installed Debian
# packages change: a digest of every installed package's name,
# architecture and version. A build made under one state is compiled
# against the headers and libraries of that state; dpkg gives a changed
# file the time it has in its package, often older than the objects built
# from the old one, so make cannot tell on its own.
#   scripts/packages-state.sh
set -euo pipefail
dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
  awk '$1 == "ii" { print $2, $3 }' | LC_ALL=C sort | sha256sum | cut -c1-16
