#!/usr/bin/env bash
# Prints one line that changes whenever the installed Debian packages that
# builds read change: every installed development package (headers, static
# and linker libraries: NAME-dev) and the compilers, binutils and CMake,
# each with its architecture and version, hashed. A build made under one
# state is compiled against the headers and libraries of that state; dpkg
# gives a changed file the time it has in its package, often older than the
# objects built from the old one, so make cannot tell on its own. Packages
# that no build reads (a tool installed for something else) leave it as it
# is, so they cost no rebuild.
#   scripts/helpers/packages-state.sh
set -euo pipefail
dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
  awk '$1 == "ii" {
         name = $2; sub(/:.*/, "", name)
         if (name ~ /-dev$|^(gcc|g\+\+|cpp|clang|llvm|lld|binutils|cmake)|mingw/) print $2, $3
       }' | LC_ALL=C sort | sha256sum | cut -c1-16
