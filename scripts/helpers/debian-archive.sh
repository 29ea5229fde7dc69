#!/usr/bin/env bash
# Prints the Debian archive and the security archive this machine installs
# from, as apt sees them, a line each (the second empty where apt has no
# security source), so that the systems the by-hand checks make come from
# the same place. Fails, saying so, where apt has no source for the release.
#   scripts/helpers/debian-archive.sh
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
echo "$archive"
source_for "$release-security"
