#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are not
# installed yet: scripts/install-deps.sh packages-run.txt [packages-test.txt].
# A list is a file of package names, one a line, with # comments; a relative
# path is taken from the top of the source tree. A name may carry an
# architecture (liballegro5-dev:arm64); others are the machine's own.
# It first prints what it adds to the machine: how many of the lists'
# packages are missing, their names, and any architecture it adds to dpkg's.
# Only apt-get and dpkg --add-architecture run as root, through sudo when
# the user is not root.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if (($# == 0)); then
  echo "usage: $0 LIST... (packages-run.txt, packages-test.txt, packages-arm64.txt)" >&2
  exit 2
fi
wanted=()
for list in "$@"; do
  [[ $list == /* ]] || list=$here/$list
  if [[ ! -f $list ]]; then
    echo "$0: no package list $list" >&2
    exit 2
  fi
  # grep finds no line in a list of comments alone, and fails on an unreadable one.
  names=$(grep -v -E '^\s*(#|$)' "$list") || (($? == 1))
  [[ -z $names ]] || mapfile -t -O "${#wanted[@]}" wanted <<<"$names"
done
# Each name once, where lists share it (debhelper, for one).
if ((${#wanted[@]} > 0)); then
  names=$(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
  mapfile -t wanted <<<"$names"
fi
# Of the machine's own architecture, unless a name says another.
names=$("$here/scripts/helpers/missing-packages.sh" "${wanted[@]}")
missing=()
[[ -z $names ]] || mapfile -t missing <<<"$names"
lists=$*
if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#wanted[@]} packages named in $lists are installed: nothing to add"
  exit 0
fi
# A name such as liballegro5-dev:arm64 needs its architecture added to
# dpkg's before apt lists that architecture's packages.
native=$(dpkg --print-architecture)
foreign=$(dpkg --print-foreign-architectures)
added=()
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
  if [[ $arch != "$native" ]] && ! grep -qx "$arch" <<<"$foreign"; then
    added+=("$arch")
  fi
done
sudo=""
((EUID == 0)) || sudo="sudo"
# What this adds to the machine, said before it is done; nothing is asked,
# so that unattended runs go on.
echo "install-deps: missing ${#missing[@]} of the ${#wanted[@]} packages named in $lists;" \
  "installing them with ${sudo:+sudo }apt-get:"
printf '%s\n' "${missing[@]}" | paste -sd' ' | fold -s -w 76 | sed 's/^/  /'
for arch in "${added[@]}"; do
  echo "install-deps: adding the $arch architecture to dpkg's (${sudo:+sudo }dpkg --add-architecture $arch)"
  $sudo dpkg --add-architecture "$arch"
done
$sudo apt-get update -qq
# sudo drops the caller's environment: env sets the frontend on its far side.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
