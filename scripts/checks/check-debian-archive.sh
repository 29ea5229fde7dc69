#!/usr/bin/env bash
# The slow, by-hand check of datecolor's Debian source package with Debian's
# own builders and checkers, as Debian's archive would put it through them.
# On a Debian 12 machine, as root, with network access to Debian's packages
# (docs/debian.md says how long its last run took):
#   scripts/checks/check-debian-archive.sh [EMPTY-SCRATCH-FOLDER]
# It makes the source package from this tree (scripts/build-debs.sh --source)
# and then, for Debian 12 (bookworm) and Debian 13 (trixie) each:
#   1. makes clean chroot tarballs with mmdebstrap, from the archive this
#      machine's apt uses: a buildd one for the builds, lintian and reprotest,
#      a minbase one for autopkgtest and piuparts;
#   2. builds the source package and the amd64 and Architecture: all packages
#      with sbuild in unshare mode, as the chroot's unprivileged user sbuild;
#   3. cross-builds the arm64 package there with sbuild --host=arm64;
#   4. runs the release's own lintian --pedantic, inside a chroot of that
#      release, on both builds' .changes and so on the source and every binary
#      package: any tag fails, and only overrides with their reasons in
#      debian/ may silence one;
#   5. runs the package's autopkgtest in a clean system (the unshare backend);
#   6. runs piuparts on the amd64 package: install, remove and purge in a
#      clean system, nothing left behind;
#   7. runs the release's own reprotest on the source package in a chroot of
#      that release, with every variation it has but those that cannot be
#      varied here, which it names with the reason;
# scripts/checks/check-release.sh makes releases from the source package and
# installs and upgrades them as users do.
# It prints one line per step with its time and exits 0 only if every step
# passed. Logs, packages and the chroot tarballs stay in the scratch folder;
# a later run with the same folder reuses the tarballs, and says so (delete
# its tarballs/ to make them afresh). It installs packages-debian-check.txt,
# and gives root subordinate ids if it has none, or moves root's to the top
# of /etc/subuid and /etc/subgid, which sbuild's and autopkgtest's unshare
# modes need (scripts/lib/debian-builds.sh; it says so when it does).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
me=check-debian-archive
die() {
  echo "$me: $*" >&2
  exit 1
}
# shellcheck source=scripts/lib/debian-builds.sh
. "$here/scripts/lib/debian-builds.sh"
releases=("${debian_releases[@]}")
if ((EUID != 0)); then
  echo "$me: run as root: the chroots and their mounts need it" >&2
  exit 2
fi
native=$(dpkg --print-architecture)
if [[ $native != amd64 ]]; then
  echo "$me: run on amd64: it builds amd64 packages natively and cross-builds arm64" >&2
  exit 2
fi
scratch=${1:-$(mktemp -d /var/tmp/datecolor-archive-XXXXXX)}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
# sbuild's and autopkgtest's unshare modes unpack their chroots as root's
# subordinate ids, which must be able to pass through the scratch folder:
# mktemp makes it for root alone.
chmod 0755 "$scratch"
log=$scratch/log
tarballs=$scratch/tarballs
out=$scratch/out
work=$scratch/work
rm -rf "$log" "$out" "$work"
mkdir -p "$log" "$tarballs" "$out" "$work"

"$here/scripts/install-deps.sh" packages-debian-check.txt

# sbuild's and autopkgtest's unshare modes map root's ids in the chroot to
# root's subordinate ids; a range past every other user's is added if root
# has none.
root_ids add

# shellcheck source=scripts/lib/check-steps.sh
. "$here/scripts/lib/check-steps.sh"

# Runs COMMAND as root in the system unpacked in ROOT, in mount and process
# namespaces of its own, so that what is mounted for it, and what it mounts,
# goes when it ends: /proc, /sys, a /dev of its own (with /dev/fuse open to
# every user, for disorderfs), and this machine's resolver. It returns the
# failure of its first command itself, so that it holds as the condition
# of || as well.
#   in_root ROOT COMMAND...
# shellcheck disable=SC2317 # called only by the steps
in_root() {
  local root=$1
  shift
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" || return
  # shellcheck disable=SC2016 # the inner bash expands them
  unshare --mount --propagation private --pid --fork --kill-child -- bash -euc '
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=755,size=16m dev "$root/dev"
    while read -r name major minor; do
      mknod -m 666 "$root/dev/$name" c "$major" "$minor"
    done <<<"null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
fuse 10 229"
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    exec chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
      PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
  ' in_root "$root" "$@"
}
# Unpacks a chroot tarball into a fresh folder: unpack TARBALL ROOT
# shellcheck disable=SC2317 # called only by the steps
unpack() {
  rm -rf "$2"
  mkdir -p "$2"
  tar -C "$2" -xzf "$1"
}
# Installs the release's packages named in the system in ROOT:
#   apt_install ROOT PACKAGE...
# shellcheck disable=SC2317 # called only by the steps
apt_install() {
  local root=$1
  shift
  in_root "$root" apt-get update -q
  in_root "$root" apt-get install -q -y --no-install-recommends "$@"
}

# The source package, made once from this tree, as every build's input.
source_dir=$out/source
# shellcheck disable=SC2317 # run through step
make_source() {
  "$here/scripts/build-debs.sh" --source "$source_dir"
  cat "$source_dir"/*.dsc
}
# shellcheck disable=SC2317 # called only by the steps
dsc() { echo "$source_dir/datecolor_$version.dsc"; }

# Clean chroot tarballs of a release, a buildd one and a minbase one, made
# by mmdebstrap unless a former run left them: tarballs RELEASE
# shellcheck disable=SC2317 # run through step
tarballs() {
  local variant
  for variant in buildd minbase; do
    if [[ -s $tarballs/$1-$variant.tar.gz ]]; then
      note "reusing tarballs of a former run: delete $tarballs/ to make them afresh"
    fi
    root_tarball "$1" "$variant" "$tarballs"
  done
}

# sbuild's configuration (scripts/lib/debian-builds.sh): it builds as the
# chroot's unprivileged user sbuild; lintian, autopkgtest and piuparts run
# as steps of their own.
sbuild_conf=$work/sbuild.conf
sbuild_config "$sbuild_conf" "$work"
# The source package and the amd64 and Architecture: all packages; with
# nocheck, without the build-time tests. sbuild writes into the .changes
# the distribution it is told, where the build's upload would go: the
# changelog's (unstable), as for an upload; the release is the chroot's.
#   sbuild_amd64 RELEASE [nocheck]
# shellcheck disable=SC2317 # run through step
sbuild_amd64() {
  local dsc_file
  dsc_file=$(dsc)
  rm -rf "$out/$1/amd64"
  [[ ${2:-} != nocheck ]] || note "DEB_BUILD_OPTIONS=nocheck"
  sbuild_dsc "$sbuild_conf" "$tarballs/$1-buildd.tar.gz" "$dsc_file" amd64 "$out/$1/amd64" \
    "$distribution" "${2:-}"
}
# The arm64 package, cross-built.
# shellcheck disable=SC2317 # run through step
sbuild_arm64() {
  local dsc_file
  dsc_file=$(dsc)
  sbuild_dsc "$sbuild_conf" "$tarballs/$1-buildd.tar.gz" "$dsc_file" arm64 "$out/$1/arm64" \
    "$distribution"
}

# lintian as the release has it, in a chroot of that release, on both builds'
# .changes: the .changes, the source package and every binary package, run
# as a user of its own (lintian warns of root). Its tags at --pedantic fail
# the step: errors, warnings, pedantic and experimental tags, and
# information, which --pedantic does not show. The overrides it applied are
# listed with their reasons (its N: lines), and what -I would add is shown,
# not counted.
# shellcheck disable=SC2317 # run through step
lintian_in() {
  local release=$1 root=$work/$1-lintian tags
  unpack "$tarballs/$release-buildd.tar.gz" "$root"
  apt_install "$root" lintian
  in_root "$root" useradd --create-home lintian
  mkdir -p "$root/srv/packages"
  cp "$out/$release"/amd64/* "$out/$release"/arm64/* "$root/srv/packages/"
  # shellcheck disable=SC2016 # dpkg-query's own field names
  in_root "$root" dpkg-query -W -f='lintian ${Version}\n' lintian |
    tee "$work/$release-lintian-version"
  # shellcheck disable=SC2310 # in_root returns each of its failures itself
  in_root "$root" runuser -u lintian -- sh -c \
    'cd /srv/packages && lintian --pedantic --show-overrides *.changes' \
    >"$work/$release-lintian.out" 2>&1 || true
  cat "$work/$release-lintian.out"
  echo "--- for information, not counted: lintian -I --pedantic"
  # shellcheck disable=SC2310 # in_root returns each of its failures itself
  in_root "$root" runuser -u lintian -- sh -c 'cd /srv/packages && lintian -I --pedantic *.changes' ||
    true
  rm -rf "$root"
  tags=$(grep -E '^[EWIPX]: ' "$work/$release-lintian.out" || true)
  if [[ -n $tags ]]; then
    echo "--- tags at --pedantic:"
    echo "$tags"
    return 1
  fi
  # Anything else it said but the overrides and their notes is a failure to
  # run.
  ! grep -vE '^([ON]:( |$)|$)' "$work/$release-lintian.out"
}

# The autopkgtest of debian/tests against the amd64 build, in a clean
# minimal system made by the unshare backend from the minbase tarball,
# brought up to date with the archive first (-U).
# shellcheck disable=SC2317 # run through step
autopkgtest_in() {
  local release=$1
  autopkgtest -U --output-dir="$work/$release-autopkgtest" "$out/$release/amd64/datecolor_${version}_amd64.changes" \
    -- unshare --release "$release" --arch amd64 --tarball "$tarballs/$release-minbase.tar.gz"
}

# piuparts: the amd64 package installed, removed and purged in a clean
# minimal system, which must be left as it was, with every symlink the
# package brings resolving. Debian 13's debconf leaves /var/cache/debconf/
# tmp.ci/ behind whatever it installs, so that folder is not held against
# the package there.
# shellcheck disable=SC2317 # run through step
piuparts_in() {
  local release=$1 extra=()
  [[ $release == bookworm ]] || extra+=(--ignore=/var/cache/debconf/tmp.ci/)
  piuparts --basetgz="$tarballs/$release-minbase.tar.gz" --distribution="$release" \
    --keep-sources-list --fail-on-broken-symlinks --tmpdir="$work" "${extra[@]}" \
    "$out/$release/amd64/datecolor_${version}_amd64.deb"
}

# reprotest's variations, all it has. Those that cannot be varied here would
# be named with the reason in left_out, each as "variation: reason". The
# user is varied to builder2, the host and domain names through sudo. The
# time is always moved a year on: left to itself, reprotest picks the time
# at random and may fake none (it does not when it takes the sources for
# older than 180 days, half the time), and a run here had the second build
# at the real time. --verbosity=1 has the log name each variation applied.
reprotest_vary=("user_group.available+=builder2:builder2" "domain_host.use_sudo=1"
  "time.faketimes+=+398days+7hours+13minutes")
left_out=()
# The --vary argument: those above, and each left out with a minus.
# shellcheck disable=SC2317 # called only by the steps
reprotest_variations() {
  local parts=("${reprotest_vary[@]}") entry
  for entry in "${left_out[@]}"; do
    parts+=("-${entry%%:*}")
  done
  (
    IFS=,
    echo "${parts[*]}"
  )
}
# reprotest as the release has it, in a chroot of that release: two builds of
# the source package by the unprivileged user builder, the second with every
# variation applied (among them run by builder2 through sudo, in a UTS
# namespace with other host and domain names, on disorderfs), then the
# binary packages compared. Debian 12's reprotest runs "sudo -h localhost",
# which sudo 1.9 takes for a remote host and refuses ("a remote host may only
# be specified when listing privileges"), so where reprotest does so a sudo
# earlier in PATH drops those two words.
# shellcheck disable=SC2317 # run through step
reprotest_in() {
  local release=$1 root=$work/$1-reprotest vary host rc=0
  unpack "$tarballs/$release-buildd.tar.gz" "$root"
  apt_install "$root" reprotest diffoscope-minimal disorderfs faketime locales-all sudo
  in_root "$root" dpkg-query -W reprotest sudo disorderfs faketime diffoscope-minimal
  mkdir -p "$root/srv/source"
  cp "$source_dir"/*.dsc "$source_dir"/*.tar.* "$root/srv/source/"
  in_root "$root" apt-get build-dep -q -y --no-install-recommends "/srv/source/datecolor_$version.dsc"
  in_root "$root" useradd --create-home --user-group builder
  in_root "$root" useradd --create-home --user-group builder2
  in_root "$root" chown -R builder:builder /srv/source
  # fusermount reads the mount table from /etc/mtab, and sudo looks up the
  # host's name, which the chroot's hosts file then holds.
  ln -sfn ../proc/self/mounts "$root/etc/mtab"
  grep -qw localhost "$root/etc/hosts" 2>/dev/null || echo "127.0.0.1 localhost" >>"$root/etc/hosts"
  host=$(hostname)
  echo "127.0.1.1 $host" >>"$root/etc/hosts"
  if grep -q "'-h', 'localhost'" "$root"/usr/lib/python3/dist-packages/reprotest/build.py; then
    echo "reprotest runs sudo -h localhost: /usr/local/bin/sudo drops -h localhost"
    cat >"$root/usr/local/bin/sudo" <<'SUDO'
#!/bin/sh
# Drops the "-h localhost" that this reprotest puts before sudo's options.
if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi
exec /usr/bin/sudo "$@"
SUDO
    chmod 0755 "$root/usr/local/bin/sudo"
  fi
  vary=$(reprotest_variations)
  in_root "$root" runuser -u builder -- reprotest --print-sudoers --vary="$vary" \
    >"$root/etc/sudoers.d/reprotest"
  chmod 0440 "$root/etc/sudoers.d/reprotest"
  cat "$root/etc/sudoers.d/reprotest"
  [[ -z $build_options ]] || note "DEB_BUILD_OPTIONS=$build_options"
  # shellcheck disable=SC2310 # in_root returns each of its failures itself
  in_root "$root" runuser -u builder -- env PATH=/usr/local/bin:/usr/bin:/bin \
    ${build_options:+DEB_BUILD_OPTIONS=$build_options} sh -c \
    "cd /srv/source && reprotest --verbosity=1 --min-cpus=1 --vary='$vary' \
      --store-dir=/home/builder/reprotest-out datecolor_$version.dsc -- null" || rc=$?
  if [[ $rc -ne 0 && -d $root/home/builder/reprotest-out ]]; then
    cp -r "$root/home/builder/reprotest-out" "$log/$release-reprotest-out"
  fi
  rm -rf "$root"
  return "$rc"
}

start=$SECONDS
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -SVersion)
version=${version#*:}
distribution=$(dpkg-parsechangelog -l "$here/debian/changelog" -SDistribution)
step source-package make_source
if ((step_rc)); then
  echo "$me: no source package, nothing to check"
  exit 1
fi
for release in "${releases[@]}"; do
  step "$release-tarballs" tarballs "$release"
  if ((step_rc)); then
    for s in sbuild-amd64 sbuild-arm64 lintian autopkgtest piuparts reprotest; do
      skip "$release-$s" "$release-tarballs"
    done
    continue
  fi
  # A build that fails is made again without its build-time tests, failed
  # all the same, so that the steps after it still judge the package;
  # reprotest's builds then leave them out too.
  build_options=
  step "$release-sbuild-amd64" sbuild_amd64 "$release"
  if ((step_rc)); then
    build_options=nocheck
    step "$release-sbuild-amd64-nocheck" sbuild_amd64 "$release" nocheck
  fi
  built=$((!step_rc))
  step "$release-sbuild-arm64" sbuild_arm64 "$release"
  ((step_rc == 0)) || built=0
  if ((built)); then
    step "$release-lintian" lintian_in "$release"
  else
    skip "$release-lintian" "a build"
  fi
  if [[ -f $out/$release/amd64/datecolor_${version}_amd64.changes ]]; then
    step "$release-autopkgtest" autopkgtest_in "$release"
    step "$release-piuparts" piuparts_in "$release"
  else
    skip "$release-autopkgtest" "$release-sbuild-amd64"
    skip "$release-piuparts" "$release-sbuild-amd64"
  fi
  step "$release-reprotest" reprotest_in "$release"
done

echo
echo "$me: datecolor $version, $((SECONDS - start)) s in all; logs in $log"
# Each release's lintian, its tags, and the overrides it applied, each
# once, with the reason its override file gives.
for release in "${releases[@]}"; do
  [[ -f $work/$release-lintian.out ]] || continue
  lintian_version=$(<"$work/$release-lintian-version")
  tags=$(grep -cE '^[EWIPX]: ' "$work/$release-lintian.out" || true)
  echo "  $release: $lintian_version --pedantic: $tags tags; overrides applied:"
  awk '/^N: / { why = why (why == "" ? "" : " ") substr($0, 4); next }
    /^O: / { if (!($0 in seen)) { seen[$0]; print "    " substr($0, 4); print "      why: " why } }
    { why = "" }' "$work/$release-lintian.out"
done
echo "  reprotest varies: all its variations${left_out[*]:+ but those below}"
for entry in "${left_out[@]}"; do
  echo "    left out ${entry%%:*}:${entry#*:}"
done
echo "$me: $passed passed, $failed failed"
exit $status
