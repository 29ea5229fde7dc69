#!/usr/bin/env bash
# Inside a throwaway system of the Debian release CODENAME that has
# datecolor's dependencies and no package lists: adds the repository
# REPOS/published as a person would, through its keyring and the .sources
# file of CODENAME's suite, apt installs datecolor VERSION
# from it, then the publisher replaces it with the later release's
# (REPOS/next) and apt-get upgrade brings LATER; the package is then removed
# and purged, and nothing of it may be left.
#   apt_upgrade.sh REPOS CODENAME VERSION LATER
set -euo pipefail
export LC_ALL=C
repos=$1 codename=$2 version=$3 later=$4
repo=$repos/published
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The package in this system: its version, or nothing.
installed_version() {
  # shellcheck disable=SC2016 # dpkg-query's own field names
  { dpkg-query -W -f='${db:Status-Abbrev} ${Version}' datecolor 2>/dev/null || true; } | sed -n 's/^ii  //p'
}
# The paths of the folders a package could leave things in, as a sorted list.
system_paths() {
  find /etc /usr /opt /var/lib/dpkg/info -xdev 2>/dev/null |
    grep -vE '^/etc/ld\.so\.cache$|^/usr/share/man/index\.|^/var/lib/dpkg/info/[^/]*\.(new|tmp)$' | sort
}
# apt reads only datecolor's repository: the system has all the package
# needs, and Debian's own lists would offer other upgrades.
apt_get=(apt-get -o Dir::Etc::SourceList=/dev/null)

install -D -m 644 "$repo/datecolor-archive-keyring.gpg" /etc/apt/keyrings/datecolor-archive-keyring.gpg
sed "s|^URIs: .*|URIs: file:$repo|" "$repo/datecolor-$codename.sources" >/etc/apt/sources.list.d/datecolor.sources
system_paths >/tmp/before
"${apt_get[@]}" update || fail "apt-get update refused the repository"
"${apt_get[@]}" install -y datecolor || fail "apt-get install datecolor failed"
installed=$(installed_version)
[[ $installed == "$version" ]] || fail "apt installed datecolor $installed, not $version"
# The publisher replaces the published repository with the later release's.
rm -rf "$repo"
mv "$repos/next" "$repo"
"${apt_get[@]}" update || fail "apt-get update refused the later repository"
"${apt_get[@]}" upgrade -y | tee /tmp/upgrade.log
grep -q '^1 upgraded' /tmp/upgrade.log || fail "apt-get upgrade upgraded no one package"
installed=$(installed_version)
[[ $installed == "$later" ]] || fail "datecolor is $installed after the upgrade, not $later"
dpkg-query -L datecolor >/tmp/files
while read -r path; do
  [[ -e $path ]] || fail "the upgraded package's $path is missing"
done </tmp/files
dpkg --remove datecolor
while read -r path; do
  [[ -d $path || ! -e $path ]] || fail "$path is left after removal"
done </tmp/files
dpkg --purge datecolor
# dpkg-query fails for a package dpkg does not know, as it should be now.
# shellcheck disable=SC2016 # dpkg-query's own field names
known=$(dpkg-query -W -f='${db:Status-Abbrev}' datecolor 2>/dev/null || true)
[[ -z $known ]] || fail "dpkg still knows datecolor after the purge"
system_paths >/tmp/after
diff /tmp/before /tmp/after || fail "the paths above differ from those before the install"
echo "PASS: datecolor $version installed from the repository, upgraded to $later, removed and purged"
