#!/usr/bin/env bash
# Builds datecolor's Debian packages from the source tree this script is in
# and leaves them in OUTDIR: the orig tarball (scripts/make-orig-tarball.sh),
# the source package (.dsc, .debian.tar.xz) and the binary packages with
# their .buildinfo and .changes, made by dpkg-buildpackage in a fresh scratch
# folder from the orig tarball and debian/. The binary packages are this
# machine's architecture's, with the tests that need no display run during
# the build; --arch arm64 cross-builds the arm64 ones on an amd64 machine
# (profiles cross and nocheck: nothing built for arm64 runs here).
# Build dependencies that are missing are installed first
# (scripts/install-deps.sh, from packages-run.txt and packages-test.txt, or
# packages-arm64.txt for the cross build). --source makes the orig tarball and
# the source package alone, with dpkg-source, which needs only dpkg-dev and
# installs nothing (scripts/checks/check-debian-archive.sh builds the rest elsewhere).
# The packages' time is that of debian/changelog's latest entry, whatever
# SOURCE_DATE_EPOCH says.
#   scripts/build-debs.sh [--arch ARCH | --source] OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: $0 [--arch ARCH | --source] OUTDIR" >&2
  exit 2
}
die() {
  echo "build-debs: $*" >&2
  exit 1
}

native=$(dpkg --print-architecture)
arch=$native
source_only=0
while (($#)); do
  case $1 in
  --arch)
    (($# >= 2)) || usage
    arch=$2
    shift 2
    ;;
  --source)
    source_only=1
    shift
    ;;
  -*) usage ;;
  *) break ;;
  esac
done
(($# == 1)) || usage
mkdir -p "$1"
out=$(cd "$1" && pwd)

build_options=(-us -uc)
if ((source_only)); then
  [[ $arch == "$native" ]] || usage
  command -v dpkg-source >/dev/null || die "the source package needs dpkg-source (Debian's dpkg-dev)"
  lists=()
elif [[ $arch == "$native" ]]; then
  lists=(packages-run.txt packages-test.txt)
elif [[ $native == amd64 && $arch == arm64 ]]; then
  lists=(packages-run.txt packages-arm64.txt)
  build_options+=(-a "$arch" "--build-profiles=cross,nocheck")
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
else
  die "cross builds go from amd64 to arm64; this machine is $native"
fi
((${#lists[@]} == 0)) || "$here/scripts/install-deps.sh" "${lists[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-debs-XXXXXX")
orig=$("$here/scripts/make-orig-tarball.sh" "$scratch")
tar -C "$scratch" -xzf "$orig"
tree=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d)
"$here/scripts/helpers/source-files.sh" "$here" | grep -z '^debian/' |
  tar -C "$here" --null --no-recursion -T - -cf - | tar -C "$tree" -xf -

log=$scratch/build.log
if ((source_only)); then
  # dpkg-source stamps the files it packs with SOURCE_DATE_EPOCH, here the
  # changelog's time, as dpkg-buildpackage would set it.
  echo "build-debs: building the source package from $tree"
  epoch=$(dpkg-parsechangelog -l "$tree/debian/changelog" -STimestamp)
  if ! (cd "$scratch" && SOURCE_DATE_EPOCH=$epoch dpkg-source -b "${tree##*/}") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "dpkg-source failed; its log and tree are in $scratch"
  fi
  arch=source
else
  echo "build-debs: building the $arch packages in $tree"
  if ! (cd "$tree" && env -u SOURCE_DATE_EPOCH dpkg-buildpackage "${build_options[@]}") \
    >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "dpkg-buildpackage failed; its log and tree are in $scratch"
  fi
fi

made=()
for file in "$scratch"/*; do
  case $file in
  *.orig.tar.gz | *.dsc | *.debian.tar.xz | *.deb | *.ddeb | *.buildinfo | *.changes)
    cp "$file" "$out/"
    made+=("$out/${file##*/}")
    ;;
  esac
done
cp "$log" "$out/build-$arch.log"
rm -rf "$scratch"
printf 'build-debs: made %s\n' "${made[@]}"
