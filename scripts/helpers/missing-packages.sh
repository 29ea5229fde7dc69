#!/usr/bin/env bash
# Prints, one a line and each once, the packages named that are not
# installed, in the order first named. A plain
# name asks for the package of the machine's own architecture (or of
# Architecture: all); "name:arch" asks for that architecture's.
#
# On a machine with a second architecture added (i386 for Wine, arm64 for
# the cross build), dpkg-query -W -f='${Status}' NAME prints one status per
# installed architecture, run together, so each line here names its
# architecture and only the one asked for counts.
#   scripts/helpers/missing-packages.sh NAME[:ARCH]...
set -euo pipefail
(($# > 0)) || exit 0
native=$(dpkg --print-architecture)
# One line per known package and architecture: name, architecture, and
# dpkg's three-letter status ("ii " is wanted, installed and without error).
# It fails over a name it does not know, having listed the others.
listing=$(dpkg-query -W -f='${Package}\t${Architecture}\t${db:Status-Abbrev}\n' "${@%%:*}" \
  2>/dev/null || true)
awk -F'\t' -v native="$native" -v wanted="$*" '
  $3 == "ii " { installed[$1 ":" $2] = 1 }
  END {
    n = split(wanted, names, " ")
    for (i = 1; i <= n; i++) {
      name = names[i]
      if (name in seen) continue
      seen[name] = 1
      if (name ~ /:/) {
        if (!(name in installed)) print name
      } else if (!((name ":" native) in installed) && !((name ":all") in installed)) {
        print name
      }
    }
  }' <<<"$listing"
