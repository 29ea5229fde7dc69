#!/usr/bin/env bash
# Runs a script as root inside a throwaway Debian system of this machine's
# release and architecture, from the archive this machine's apt uses, so
# that what the script installs never reaches this machine. The system is
# gone when the script ends; its exit status is the script's.
#   scripts/helpers/throwaway-root.sh [--include PKG,...] [--depends-of DEB] [--copy-in DIR]
#     SCRIPT [ARG...]
# The system is Debian's minbase with the PKGs installed, and what the
# package file DEB depends on (the first of each set of alternatives); apt
# has no package lists in it until the script runs apt-get update. DIR is
# copied to /srv/DIR-NAME in it, and SCRIPT (a file here) runs there as
# /srv/job/SCRIPT-NAME with the ARGs, as root, with /proc, /sys and /dev.
#
# mmdebstrap makes and enters the system: in root mode when run as root,
# in unshare mode otherwise, where it needs the user's subordinate ids
# (/etc/subuid and /etc/subgid, which useradd fills) and newuidmap (uidmap).
# Neither mode adds subordinate ids or anything else to this machine. The
# system with its packages is made once and kept as a tarball under
# ${XDG_CACHE_HOME:-$HOME/.cache}/datecolor/roots/, made afresh when it is a
# week old; one of another package set or archive is another tarball.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
me=throwaway-root
include=
depends_of=()
copy_in=()
while (($#)); do
  case $1 in
  --include)
    include=$2
    shift 2
    ;;
  --depends-of)
    depends_of+=("$2")
    shift 2
    ;;
  --copy-in)
    copy_in+=("$(cd "$2" && pwd)")
    shift 2
    ;;
  *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: $0 [--include PKG,...] [--depends-of DEB] [--copy-in DIR] SCRIPT [ARG...]" >&2
  exit 2
fi
script=$1
shift
# The packages a package file depends on, the first of each set of
# alternatives, without versions or architectures, one a line.
depends_names() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' |
    sed -e 's/|.*//' -e 's/[(:].*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | grep -v -x ''
}
for deb in "${depends_of[@]}"; do
  names=$(depends_names "$deb" | paste -sd,)
  include=${include:+$include,}$names
done
include=$(tr ',' '\n' <<<"$include" | grep -v -x '' | sort -u | paste -sd,) || true
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)
mode=unshare
((EUID != 0)) || mode=root
text=$("$here/scripts/helpers/debian-archive.sh" --sources "$release")
mapfile -t sources <<<"$text"

# What this run makes and leaves nowhere: a tarball half made, and the
# folder of what goes into /srv.
partial=
stage=
trap 'rm -rf "$partial" "$stage"' EXIT

# The cached system: its name says what went into it.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/datecolor/roots
key=$(printf '%s\n' "$release" "$arch" "$include" "${sources[@]}" no-dev | sha256sum | cut -c1-16)
tarball=$cache/$release-$arch-$key.tar
mkdir -p "$cache"
fresh=$(find "$tarball" -mtime -7 2>/dev/null) || true
if [[ -z $fresh ]]; then
  echo "$me: making the $release $arch system with ${include:-no more packages} (mmdebstrap, $mode mode) in $tarball"
  # Systems of other package sets that no run has made for a week go.
  find "$cache" -maxdepth 1 -name '*.tar' -mtime +7 -delete
  # The tarball holds no device files: unshare mode cannot make them when
  # it unpacks the tarball, and mmdebstrap gives the system a /dev of its own.
  # Made under a name of its own, so that runs from other trees at the same
  # time each find a whole tarball or none.
  partial=$(mktemp "$cache/partial-XXXXXX")
  mmdebstrap --quiet --mode="$mode" --variant=minbase ${include:+--include="$include"} \
    "$release" - "${sources[@]}" | mmtarfilter --path-exclude='/dev/*' >"$partial"
  mv "$partial" "$tarball"
  partial=
else
  made=$(date -u -r "$tarball" '+%F %T UTC')
  echo "$me: reusing $tarball, made $made"
fi

# What goes into /srv: the copied folders, and the script with a starter
# that hands it its arguments. mmdebstrap's copy-in splits its arguments at
# spaces, so every path it is given is checked for none.
stage=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-root-XXXXXX")
mkdir "$stage/job"
cp "$script" "$stage/job/"
{
  printf 'cd /srv/job && exec bash %q' "/srv/job/$(basename "$script")"
  printf ' %q' "$@"
  echo
} >"$stage/job/start"
chmod -R a+rX "$stage"
hooks=()
for path in "$tarball" "$stage/job" "${copy_in[@]}"; do
  if [[ $path == *[[:space:]]* ]]; then
    echo "$me: mmdebstrap cannot be given $path: its path has a space" >&2
    exit 2
  fi
done
for dir in "$stage/job" "${copy_in[@]}"; do
  hooks+=(--customize-hook="copy-in $dir /srv")
done
# shellcheck disable=SC2016 # "$1" is mmdebstrap's, the system's root
hooks+=(--customize-hook='chroot "$1" env -i HOME=/root LC_ALL=C.UTF-8 TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash /srv/job/start')

# The cached system unpacked as it is, nothing installed on top (the custom
# variant with no packages), the script run in it, and nothing kept: the
# target /dev/null.
mmdebstrap --quiet --mode="$mode" --variant=custom --skip=update,check/empty \
  --setup-hook="tar-in $tarball /" "${hooks[@]}" "$release" /dev/null "${sources[@]}"
