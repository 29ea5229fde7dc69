#!/usr/bin/env bash
# Runs the source package's autopkgtest (debian/tests) against the amd64
# package built in DEBS, as Debian's CI runs it: in a test bed of its own, a
# throwaway Debian system (scripts/helpers/throwaway-root.sh) in which
# autopkgtest's null runner installs the package. Nothing is installed on
# this machine.
#   run_autopkgtest.sh DEBS
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
debs=$(cd "$1" && pwd)
deb=$(ls "$debs"/datecolor_*_amd64.deb)
# The test bed has beforehand all that the tests and the package depend
# on, so that its cached system serves every run: autopkgtest itself and
# dpkg-dev, with which it unpacks the source package, the tests' Depends but
# the package ("@"), and the package's.
tests_depends=$(sed -n '/^Depends:/,/^[^ ]/p' "$here/debian/tests/control" |
  sed -e '1s/^Depends://' -e '/^[^ ]/d' | tr -d ' \n')
packages=autopkgtest,dpkg-dev,${tests_depends//@,/}
"$here/scripts/helpers/throwaway-root.sh" --include "$packages" --depends-of "$deb" \
  --copy-in "$debs" "$here/tests/packaging/in_root/autopkgtest.sh" "/srv/$(basename "$debs")"
