#!/usr/bin/env bash
# Prints the Debian archive and the security archive this machine installs
# from, as apt sees them, a line each (the second empty where apt has no
# security source), so that the systems the checks and tests make come from
# the same place. With --sources RELEASE it prints instead the sources.list
# lines of RELEASE from those archives: main, its updates and, where apt has
# one, its security archive. Fails, saying so, where apt has no source for
# this machine's release.
#   scripts/helpers/debian-archive.sh [--sources RELEASE]
set -euo pipefail
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
source_for() {
  # shellcheck disable=SC2016 # apt-get's own field names
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
    awk -v rel="$1" '$2 == rel && !found { print $1; found = 1 }'
}
archive=$(source_for "$release")
if [[ -z $archive ]]; then
  echo "debian-archive: apt has no package source for $release; run apt-get update" >&2
  exit 1
fi
security=$(source_for "$release-security")
if [[ ${1:-} == --sources ]]; then
  echo "deb $archive $2 main"
  echo "deb $archive $2-updates main"
  [[ -z $security ]] || echo "deb $security $2-security main"
else
  echo "$archive"
  echo "$security"
fi
