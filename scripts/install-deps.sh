#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are not
# installed yet: scripts/install-deps.sh packages-run.txt [packages-test.txt].
# A list is a file of package names, one a line, with # comments; a relative
# path is taken from the top of the source tree. A name may carry an
# architecture (liballegro5-dev:arm64); others are the machine's own.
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
# Of the machine's own architecture, unless a name says another.
names=$("$here/scripts/helpers/missing-packages.sh" "${wanted[@]}")
missing=()
[[ -z $names ]] || mapfile -t missing <<<"$names"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  ((EUID == 0)) || sudo="sudo"
  # A name such as liballegro5-dev:arm64 needs its architecture added to
  # dpkg's before apt lists that architecture's packages.
  native=$(dpkg --print-architecture)
  foreign=$(dpkg --print-foreign-architectures)
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
    if [[ $arch != "$native" ]] && ! grep -qx "$arch" <<<"$foreign"; then
      echo "Adding the $arch architecture to dpkg's"
      $sudo dpkg --add-architecture "$arch"
    fi
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
