#!/usr/bin/env bash
# Runs the source package's autopkgtest (debian/tests) against the amd64
# package built in DEBS, on this machine (autopkgtest's null runner), as
# Debian's CI runs it in a test bed of its own. The null runner installs the
# package here for the test; it is purged again afterwards unless it was
# installed before, so the machine is left as it was.
#   run_autopkgtest.sh DEBS
set -euo pipefail
debs=$1
deb=$(ls "$debs"/datecolor_*_amd64.deb)
dsc=$(ls "$debs"/datecolor_*.dsc)
installed_before=$(dpkg-query -W -f='${db:Status-Abbrev}' datecolor 2>/dev/null || true)
status=0
autopkgtest --no-built-binaries "$deb" "$dsc" -- null || status=$?
if [[ $installed_before != "ii " ]] &&
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' datecolor 2>/dev/null || true) != "" ]]; then
  dpkg --purge datecolor >/dev/null
fi
exit $status
