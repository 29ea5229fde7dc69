#!/usr/bin/env bash
# Sets a new version of datecolor in every place of the tree that holds it,
# with the changes it brings as the changelogs' text:
#   scripts/release/new-version.sh X.Y.Z "First change." ["Second change." ...]
# CMakeLists.txt takes the version; packaging/changelog, NEWS.md and the
# AppStream metainfo get the release with today's date (or
# SOURCE_DATE_EPOCH's), and debian/changelog the package X.Y.Z-1. Nothing
# is committed: the lines are there to read and commit. Then
# scripts/release/tree-version.sh must agree.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
say() { echo "new-version: $*"; }
die() {
  echo "new-version: $*" >&2
  exit 1
}

[[ $# -ge 2 ]] || die "usage: scripts/release/new-version.sh X.Y.Z \"change\" [\"change\" ...]"
version=$1
shift
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  die "$version is not three numbers X.Y.Z, as the Windows version resource needs"
old=$(scripts/release/tree-version.sh)
dpkg --compare-versions "$version" gt "$old" || die "$version is not later than $old"

when=${SOURCE_DATE_EPOCH:-$(date +%s)}
stamp=$(LC_ALL=C date -u -R -d "@$when")
day=$(date -u +%F -d "@$when")
# The newest entry's trailer names who makes releases: the first line sed
# prints, taken by bash, since with | head -n 1 sed would fail with SIGPIPE
# under pipefail once it prints more than head reads.
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' debian/changelog)
maintainer=${maintainer%%$'\n'*}

# A changelog entry: changelog_entry PACKAGE-VERSION BULLET...
changelog_entry() {
  local line
  echo "datecolor ($1) unstable; urgency=medium"
  echo
  shift
  for line in "$@"; do echo "  * $line"; done
  echo
  echo " -- $maintainer  $stamp"
  echo
}
# Puts text on standard input before the start of a file.
prepend() {
  local file=$1 tmp
  tmp=$(mktemp "$file.XXXXXX")
  cat - "$file" >"$tmp"
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
}

# NEWS.md's section for the new version: news_entry BULLET...
news_entry() {
  local line
  echo "## $version ($day)"
  echo
  for line in "$@"; do echo "- $line"; done
  echo
}
# Puts text on standard input before the first "## " heading of a file.
insert_before_first_section() {
  local file=$1 tmp
  tmp=$(mktemp "$file.XXXXXX")
  awk 'NR == FNR { entry = entry $0 "\n"; next }
       !done && /^## / { printf "%s", entry; done = 1 } { print }' - "$file" >"$tmp"
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
}

sed -i "s/^project(datecolor VERSION [^ )]*/project(datecolor VERSION $version/" CMakeLists.txt
changelog_entry "$version" "$@" | prepend packaging/changelog
changelog_entry "$version-1" "New upstream release $version." | prepend debian/changelog
sed -i "0,/^\( *\)<release /s//\1<release version=\"$version\" date=\"$day\"\/>\n&/" \
  packaging/invalid.datecolor.datecolor.metainfo.xml
news_entry "$@" | insert_before_first_section NEWS.md

now=$(scripts/release/tree-version.sh)
[[ $now == "$version" ]] || die "the places holding the version say $now, not $version"
say "datecolor is $version now (was $old): read git diff, then commit"
