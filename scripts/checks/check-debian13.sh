#!/usr/bin/env bash
# The slow, by-hand check that datecolor works on Debian 13 (trixie) as it
# does on the Debian 12 it is developed on. On a Debian machine, as root, with
# network access to Debian's packages (docs/debian.md says how long it takes):
#   scripts/checks/check-debian13.sh [EMPTY-SCRATCH-FOLDER]
# It builds a fresh minimal Debian 13 system with debootstrap, from the same
# package source this machine uses, and there:
#   1. installs the amd64 .deb built here with apt-get install ./...deb, starts
#      the installed launcher on an X server and holds its first frame against
#      the reference frame;
#   2. runs ./run.sh on a clean clone of this commit, with ../shared beside it,
#      then starts ./run.sh again on an X server and holds its first frame;
#   3. checks that every package in both package lists resolves there;
#   4. runs ./test.sh and reports its ctest summaries.
# It reports how long each step took and exits 0 only if all of them passed.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
shared=$(cd "${DATECOLOR_SHARED_DIR:-$here/../shared}" && pwd)
release=trixie
if ((EUID != 0)); then
  echo "check-debian13: run as root: debootstrap and chroot need it" >&2
  exit 2
fi
scratch=${1:-$(mktemp -d /var/tmp/datecolor-debian13-XXXXXX)}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
root=$scratch/root
log=$scratch/log
mkdir -p "$log"

"$here/scripts/install-deps.sh" packages-run.txt packages-test.txt

# The Debian archive and security archive this machine installs from, as
# apt sees them, so the new system comes from the same place.
archives=$("$here/scripts/helpers/debian-archive.sh")
archive=$(sed -n 1p <<<"$archives")
security=$(sed -n 2p <<<"$archives")

status=0
timings=()
# shellcheck source=scripts/lib/run-step.sh
. "$here/scripts/lib/run-step.sh"
# Runs a step, its output to its log, and notes how long it took and whether
# it passed; step_rc is its exit status. A command that fails anywhere in the
# step fails it (scripts/lib/run-step.sh).
#   step NAME COMMAND...
step() {
  local name=$1 start=$SECONDS
  shift
  echo "check-debian13: $name (log: $log/$name.log)"
  run_step "$@" >"$log/$name.log" 2>&1
  timings+=("$(printf '%-28s %5d s  %s' "$name" $((SECONDS - start)) \
    "$(if ((step_rc == 0)); then echo passed; else echo "FAILED ($step_rc)"; fi)")")
  if ((step_rc != 0)); then
    tail -n 30 "$log/$name.log" | sed 's/^/  | /'
    status=1
  fi
}
root_env=(env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
# shellcheck disable=SC2317 # called only by the steps
in_root() { chroot "$root" "${root_env[@]}" "$@"; }

# What prepare_root mounted, one a line, undone in reverse order when the
# check ends. A file, not a variable: each step runs in a shell of its own.
mounted=$scratch/mounted
: >"$mounted"
# shellcheck disable=SC2317 # run by the EXIT trap
unmount_all() {
  local targets i
  mapfile -t targets <"$mounted"
  for ((i = ${#targets[@]} - 1; i >= 0; i--)); do umount -l "${targets[i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT

# What the system needs to run programs: the kernel's file systems and a
# resolver, then the same sources as this machine for the new release.
# shellcheck disable=SC2317 # run through step
prepare_root() {
  local target
  for target in proc sys dev dev/pts dev/shm; do
    mkdir -p "$root/$target"
    case $target in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sys "$root/sys" ;;
      dev) mount --bind /dev "$root/dev" ;;
      dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
      dev/shm) mount -t tmpfs -o mode=1777 shm "$root/dev/shm" ;;
    esac
    echo "$root/$target" >>"$mounted"
  done
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  rm -f "$root/etc/apt/sources.list"
  {
    echo "Types: deb"
    echo "URIs: $archive"
    echo "Suites: $release $release-updates"
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    if [[ -n $security ]]; then
      echo
      echo "Types: deb"
      echo "URIs: $security"
      echo "Suites: $release-security"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    fi
  } >"$root/etc/apt/sources.list.d/debian.sources"
  in_root apt-get update
  # A newcomer's system has git, with which the clone was made.
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends git
}

# The amd64 package, from the source package, and the frame checker, built
# on this machine.
# shellcheck disable=SC2317 # run through step
build_here() {
  "$here/scripts/build-debs.sh" "$scratch/debs"
  cmake -S "$here" -B "$scratch/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
  local jobs
  jobs=$(nproc)
  cmake --build "$scratch/build" -j"$jobs" --target first_frame_check
}

# The .deb installed as a user installs it, then its launcher on an X server.
# shellcheck disable=SC2317 # run through step
install_deb() {
  local deb
  deb=$(ls "$scratch"/debs/datecolor_*_amd64.deb)
  cp "$deb" "$root/tmp/"
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "./tmp/${deb##*/}"
  # shellcheck disable=SC2016 # dpkg-query's own field names
  in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' datecolor
}
# The frame checker writes both frames beside the logs if they differ.
# shellcheck disable=SC2317 # run through step
check_deb_frame() {
  (cd "$log" && "$scratch/build/tests/lab/first_frame_check" 120 chroot "$root" /usr/bin/datecolor)
}

# A clean clone of this commit with shared/ beside it, as CI has it.
# shellcheck disable=SC2317 # run through step
clone() {
  rm -rf "$root/root/check"
  mkdir -p "$root/root/check"
  git clone -q "$here" "$root/root/check/main"
  cp -r "$shared" "$root/root/check/shared"
}
# ./run.sh with no display: it installs, builds and starts the program, which
# ends with its own line saying so.
# shellcheck disable=SC2317 # run through step
run_sh() {
  local out rc=0
  # shellcheck disable=SC2310 # in_root is chroot alone: no set -e in it to lose
  out=$(in_root sh -c 'cd /root/check/main && ./run.sh' 2>&1) || rc=$?
  echo "$out"
  echo "exit status $rc"
  [[ $rc -eq 1 && ${out##*$'\n'} == "datecolor: cannot install the mouse driver; is DISPLAY set to a running X server with OpenGL?" ]]
}
# shellcheck disable=SC2317 # run through step
check_run_sh_frame() {
  (cd "$log" && "$scratch/build/tests/lab/first_frame_check" 300 chroot "$root" \
    sh -c 'cd /root/check/main && exec ./run.sh')
}
# Every package named in both lists has a candidate in the new release.
# shellcheck disable=SC2317 # run through step
lists_resolve() {
  local pkgs pkg policy missing=0
  pkgs=$(grep -h -v -E '^\s*(#|$)' "$here/packages-run.txt" "$here/packages-test.txt")
  for pkg in $pkgs; do
    policy=$(in_root apt-cache policy "$pkg")
    if [[ -z $policy || $policy == *'Candidate: (none)'* ]]; then
      echo "no candidate in $release: $pkg"
      missing=1
    fi
  done
  return "$missing"
}
# ./test.sh, its packages installed first (on amd64 it installs the arm64
# cross build's list as well). It then runs in a network namespace of its
# own: the tests' X servers and their clients meet through abstract sockets,
# whose names the chroot shares with this machine, and must neither clash
# with nor reach another X server running here. slirp4netns gives that
# namespace a network in user mode, its tap0, through which the package
# tests' throwaway systems fetch their packages from the archive; the run
# waits up to 10 s for tap0, and fails, naming slirp4netns's log, without it.
# The system's resolver there is slirp4netns's, which asks this machine's.
# shellcheck disable=SC2317 # run through step
test_sh() {
  local inner slirp rc=0
  in_root sh -c 'cd /root/check/main &&
    scripts/install-deps.sh packages-run.txt packages-test.txt packages-arm64.txt'
  cp "$root/etc/resolv.conf" "$log/resolv.conf.before"
  echo "nameserver 10.0.2.3" >"$root/etc/resolv.conf"
  # shellcheck disable=SC2016 # the inner sh expands them
  unshare --net --fork -- sh -c '
    i=0
    until ip link show tap0 >/dev/null 2>&1; do
      i=$((i + 1))
      if [ "$i" -gt 100 ]; then
        echo "no network in the namespace: see $1/slirp4netns.log" >&2
        exit 1
      fi
      sleep 0.1
    done
    shift
    exec "$@"
  ' sh "$log" chroot "$root" "${root_env[@]}" sh -c 'cd /root/check/main && ./test.sh' &
  inner=$!
  slirp4netns --configure --mtu=65520 --disable-host-loopback "$inner" tap0 \
    >"$log/slirp4netns.log" 2>&1 &
  slirp=$!
  wait "$inner" || rc=$?
  kill "$slirp" 2>/dev/null || true
  wait "$slirp" || true
  cp "$log/resolv.conf.before" "$root/etc/resolv.conf"
  return "$rc"
}

# A step that later ones stand on ends the check when it fails.
step debootstrap debootstrap --variant=minbase "$release" "$root" "$archive"
((step_rc == 0)) || exit 1
step prepare-root prepare_root
((step_rc == 0)) || exit 1
step build-deb-on-debian12 build_here
((step_rc == 0)) || exit 1
step install-deb install_deb
if ((step_rc == 0)); then
  step deb-first-frame check_deb_frame
fi
step clone clone
((step_rc == 0)) || exit 1
step run.sh run_sh
if ((step_rc == 0)); then
  step run.sh-first-frame check_run_sh_frame
fi
step package-lists-resolve lists_resolve
step test.sh test_sh

echo
debian_version=$(<"$root/etc/debian_version")
echo "check-debian13: Debian $debian_version in $root"
grep -h -E '^(ok|FAILED) ' "$log"/deb-first-frame.log "$log"/run.sh-first-frame.log 2>/dev/null |
  sed 's/^/  /' || true
echo "  ctest summaries of ./test.sh:"
grep -E '^== |tests passed|tests failed' "$log/test.sh.log" | sed 's/^/    /' || true
echo "  steps:"
printf '    %s\n' "${timings[@]}"
exit $status
