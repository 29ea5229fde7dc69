#!/usr/bin/env bash
# The slow, by-hand check of datecolor's releases as a release maker makes
# them and their users take them. On a Debian 12 amd64 machine, as root,
# with network access to Debian's packages:
#   scripts/checks/check-release.sh [EMPTY-SCRATCH-FOLDER]
# In a git clone of its own of this tree (scripts/helpers/source-files.sh's
# files, committed), and in a second moved on a patch version
# (scripts/helpers/copy-tree.sh --later 1), it:
#   1. makes a release of each with scripts/release/make-release.sh, signed
#      with a throwaway key made here (gpg's home in the scratch folder, never
#      in the tree), for the address file:/srv/apt: each Debian release's
#      packages built by sbuild in a clean root of that release;
#   2. for Debian 12 (bookworm) and Debian 13 (trixie) each, in a clean
#      system of that release (autopkgtest's unshare backend), adds the first
#      release's repository as docs/release.md says, with the .sources file of
#      the system's codename, and apt installs datecolor; the publisher then
#      puts the second release's repository in its place and apt upgrades;
#      the version installed must be each release's build for that Debian
#      release, and the package's autopkgtest runs against the upgraded one;
#   3. for each, runs piuparts' install, upgrade and purge test: the first
#      release from its repository, upgraded to the second's package for that
#      Debian release, then removed and purged, nothing left behind;
#   4. in a clean Debian 12 system with the second release's Debian 12 build
#      installed, upgrades the system to Debian 13 as docs/release.md says
#      (Debian's sources and datecolor's suite to trixie, apt full-upgrade):
#      datecolor must then be the Debian 13 build, and the autopkgtest runs
#      against it.
# It prints one line per step with its time and exits 0 only if every step
# passed. Logs, the releases and the clean systems' tarballs stay in the
# scratch folder; a later run with the same folder reuses the tarballs. It
# installs packages-debian-check.txt, and gives root subordinate ids as
# scripts/checks/check-debian-archive.sh does.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
me=check-release
die() {
  echo "$me: $*" >&2
  exit 1
}
# shellcheck source=scripts/lib/debian-builds.sh
. "$here/scripts/lib/debian-builds.sh"
if ((EUID != 0)); then
  echo "$me: run as root: autopkgtest's clean systems need it" >&2
  exit 2
fi
scratch=${1:-$(mktemp -d /var/tmp/datecolor-release-check-XXXXXX)}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
# The unshare modes unpack their systems as root's subordinate ids, which
# must be able to pass through the scratch folder: mktemp makes it for root
# alone.
chmod 0755 "$scratch"
log=$scratch/log
tarballs=$scratch/tarballs
work=$scratch/work
rm -rf "$log" "$work" "$scratch/releases"
mkdir -p "$log" "$tarballs" "$work" "$scratch/releases"

"$here/scripts/install-deps.sh" packages-debian-check.txt
root_ids add

# shellcheck source=scripts/lib/check-steps.sh
. "$here/scripts/lib/check-steps.sh"

# The throwaway key, and the address the repositories are added from in the
# clean systems, where each release's apt/ is copied.
export GNUPGHOME=$work/gnupg
key='release-check@invalid'
address=file:/srv/apt

# A release of the tree, moved on LATER patch versions, into
# $scratch/releases/NAME, from a git clone of its own committed with the
# changelog's time.
#   release_of NAME LATER
# shellcheck disable=SC2317 # run through step
release_of() {
  local name=$1 later=$2 tree=$work/tree-$1
  rm -rf "$tree"
  "$here/scripts/helpers/copy-tree.sh" --later "$later" "The release check's later version." \
    --commit "The tree the release check releases" "$here" "$tree"
  DATECOLOR_SIGNING_KEY=$key DATECOLOR_APT_URL=$address \
    "$tree/scripts/release/make-release.sh" "$scratch/releases/$name"
  rm -rf "$tree"
  ls "$scratch/releases/$name"
}
# The version of datecolor a release's apt/ holds for a Debian release:
#   release_version_in NAME CODENAME
# shellcheck disable=SC2317 # called only by the steps
release_version_in() {
  sed -n 's/^Version: //p' "$scratch/releases/$1/apt/dists/$2/main/binary-amd64/Packages"
}

# The clean systems' commands that add the repository of the release NAME,
# copied to /srv/releases/NAME, as docs/release.md says, for CODENAME's
# suite, from the address the release names, which is where it is moved.
#   add_repository NAME CODENAME
# shellcheck disable=SC2317 # called only by the steps
add_repository() {
  echo "rm -rf /srv/apt && cp -a /srv/releases/$1/apt /srv/apt" \
    "&& install -D -m 644 /srv/apt/datecolor-archive-keyring.gpg /etc/apt/keyrings/datecolor-archive-keyring.gpg" \
    "&& cp /srv/apt/datecolor-$2.sources /etc/apt/sources.list.d/datecolor.sources" \
    "&& apt-get update"
}
# The clean systems' command that fails unless datecolor VERSION is
# installed: expect_installed VERSION
# shellcheck disable=SC2317 # called only by the steps
expect_installed() {
  # shellcheck disable=SC2016 # dpkg-query's own field names, expanded in the system
  printf 'test "$(dpkg-query -W -f='"'"'${Version}'"'"' datecolor)" = %q' "$1"
}
# Runs the package's autopkgtest against datecolor as SETUP leaves it
# installed, without building anything, in a clean system of CODENAME:
#   autopkgtest_after NAME CODENAME SETUP
# shellcheck disable=SC2317 # called only by the steps
autopkgtest_after() {
  local dsc
  dsc=$(ls "$scratch"/releases/first/datecolor_*~deb"${debian_number[$2]}"u1.dsc)
  autopkgtest -U --no-built-binaries --output-dir="$work/$1" \
    --copy="$scratch/releases:/srv/releases" --setup-commands="$3" "$dsc" \
    -- unshare --release "$2" --arch amd64 --tarball "$tarballs/$2-minbase.tar.gz"
}
# The first release installed and upgraded to the second, in CODENAME:
#   install_upgrade CODENAME
# shellcheck disable=SC2317 # run through step
install_upgrade() {
  local first second add_first add_second is_first is_second setup
  first=$(release_version_in first "$1")
  second=$(release_version_in second "$1")
  add_first=$(add_repository first "$1")
  add_second=$(add_repository second "$1")
  is_first=$(expect_installed "$first")
  is_second=$(expect_installed "$second")
  setup="$add_first && apt-get install -y datecolor && $is_first"
  setup+=" && $add_second && apt-get upgrade -y && $is_second"
  note "datecolor $first installed, upgraded to $second"
  autopkgtest_after "$1-install-upgrade" "$1" "$setup"
}
# piuparts' install, upgrade and purge test in CODENAME: the first release
# from its repository (an extra apt source, bound into the system at the
# same path, signed by the key beside it), upgraded to the second release's
# package, then removed and purged, nothing left behind. Debian 13's debconf
# leaves /var/cache/debconf/tmp.ci/ behind whatever it installs, so that
# folder is not held against the package there.
#   piuparts_upgrade CODENAME
# shellcheck disable=SC2317 # run through step
piuparts_upgrade() {
  local release=$1 repo=$scratch/releases/first/apt extra=() second_deb lines line archive
  second_deb=$(ls "$scratch"/releases/second/datecolor_*~deb"${debian_number[$release]}"u1_amd64.deb)
  [[ $release == bookworm ]] || extra+=(--ignore=/var/cache/debconf/tmp.ci/)
  # piuparts writes the system's sources.list itself here, as it adds the
  # repository only to one it writes: the archive as its mirror, the rest
  # of the release's lines as extra repositories.
  lines=$("$here/scripts/helpers/debian-archive.sh" --sources "$release")
  archive=$(awk 'NR == 1 { print $2 }' <<<"$lines")
  while IFS= read -r line; do
    extra+=(--extra-repo="$line")
  done <<<"${lines#*$'\n'}"
  piuparts --basetgz="$tarballs/$release-minbase.tar.gz" --distribution="$release" \
    --mirror="$archive main" --fail-on-broken-symlinks --tmpdir="$work" "${extra[@]}" \
    --bindmount="$repo" \
    --extra-repo="deb [signed-by=$repo/datecolor-archive-keyring.gpg] file:$repo $release main" \
    "$second_deb" | tee "$work/$release-piuparts-upgrade.out"
  # The upgrade part runs only where apt knows the package: it must have.
  grep -q 'PASS: Installation, upgrade and purging tests' "$work/$release-piuparts-upgrade.out" ||
    { echo "piuparts ran no upgrade from the repository's version"; return 1; }
}
# The second release's Debian 12 build installed, and the system upgraded
# to Debian 13 as docs/release.md says.
# shellcheck disable=SC2317 # run through step
system_upgrade() {
  local from to add is_from is_to setup
  from=$(release_version_in second bookworm)
  to=$(release_version_in second trixie)
  add=$(add_repository second bookworm)
  is_from=$(expect_installed "$from")
  is_to=$(expect_installed "$to")
  setup="$add && apt-get install -y datecolor && $is_from"
  setup+=" && sed -i 's/bookworm/trixie/g' /etc/apt/sources.list"
  setup+=" && sed -i 's/^Suites: bookworm\$/Suites: trixie/' /etc/apt/sources.list.d/datecolor.sources"
  setup+=" && apt-get update && apt-get full-upgrade -y && $is_to"
  note "datecolor $from on Debian 12, $to after the upgrade to Debian 13"
  autopkgtest_after bookworm-to-trixie bookworm "$setup"
}

start=$SECONDS
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "datecolor release check <$key>" ed25519 sign never
step release-first release_of first 0
first_made=$((!step_rc))
step release-second release_of second 1
second_made=$((!step_rc))
gpgconf --kill gpg-agent
for release in "${debian_releases[@]}"; do
  step "$release-tarball" root_tarball "$release" minbase "$tarballs"
  tarball_rc=$step_rc
  for s in install-upgrade piuparts-upgrade; do
    if ((tarball_rc)); then
      skip "$release-$s" "$release-tarball"
    elif ((first_made && second_made)); then
      step "$release-$s" "${s/-/_}" "$release"
    else
      skip "$release-$s" "a release"
    fi
  done
done
if [[ -s $tarballs/bookworm-minbase.tar.gz ]] && ((second_made)); then
  step bookworm-to-trixie system_upgrade
else
  skip bookworm-to-trixie "the second release or bookworm-tarball"
fi

echo
echo "$me: $((SECONDS - start)) s in all; logs in $log, releases in $scratch/releases"
echo "$me: $passed passed, $failed failed"
exit "$status"
