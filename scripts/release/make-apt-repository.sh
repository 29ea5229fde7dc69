#!/usr/bin/env bash
# Makes datecolor's apt repository in OUTDIR (new, or empty) with reprepro,
# from the given source packages (.dsc, beside their tarballs) and binary
# packages (.deb), in the layout any static web server can serve (dists/,
# pool/): a suite for each Debian release the packages are built for, named
# by its codename, which their versions give (1.0.1-1~deb12u1 goes to
# bookworm, 1.0.1-1~deb13u1 to trixie), component main, for amd64, arm64 and
# source. With --sign KEY (a secret key in gpg's keyring, GNUPGHOME or
# ~/.gnupg) each suite's Release is signed (InRelease, Release.gpg), and
# beside dists/ and pool/ go the key's public keyring,
# datecolor-archive-keyring.gpg, and for each suite datecolor-CODENAME.sources,
# the deb822 file that names the repository, that suite and, in Signed-By,
# where its keyring is installed, for binary packages of amd64 and arm64 (a
# user who wants the source adds deb-src to its Types).
# DATECOLOR_APT_URL is the address OUTDIR will be published at; without it,
# the .sources files hold a placeholder to replace. reprepro's own database
# stays in a scratch folder.
#   scripts/release/make-apt-repository.sh [--sign KEY] OUTDIR PACKAGE...
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C
die() {
  echo "make-apt-repository: $*" >&2
  exit 1
}
usage() {
  echo "usage: $0 [--sign KEY] OUTDIR PACKAGE..." >&2
  exit 2
}
key=''
if [[ ${1:-} == --sign ]]; then
  (($# >= 2)) || usage
  key=$2
  shift 2
fi
(($# >= 2)) || usage
out=$1
shift
if [[ -e $out ]]; then
  held=$(ls -A "$out")
  [[ -z $held ]] || die "$out is not empty"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-repository-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=scripts/lib/debian-builds.sh
. "$here/scripts/lib/debian-builds.sh"

# The Debian release a package is built for, from its version's ~debNNuM.
# Run in a command substitution, where set -e is off, it fails by itself.
#   package_release FILE
package_release() {
  local version number release
  [[ -f $1 ]] || die "$1: no such file"
  case $1 in
  *.dsc) version=$(sed -n 's/^Version: //p' "$1") ;;
  *.deb) version=$(dpkg-deb -f "$1" Version) || die "$1 is no package dpkg-deb reads" ;;
  *) die "$1 is neither a .dsc nor a .deb" ;;
  esac
  number=$(sed -n 's/.*~deb\([0-9]*\)u[0-9]*$/\1/p' <<<"$version")
  for release in "${debian_releases[@]}"; do
    if [[ ${debian_number[$release]} == "$number" ]]; then
      echo "$release"
      return
    fi
  done
  die "$1 has version $version, which names no Debian release it is built for (~deb${debian_number[${debian_releases[0]}]}u1 and the like)"
}

# Each package's suite, and the suites in the releases' order.
declare -A held_suite=()
package_suites=()
for package in "$@"; do
  release=$(package_release "$package")
  package_suites+=("$release")
  held_suite[$release]=1
done
suites=()
for release in "${debian_releases[@]}"; do
  [[ -z ${held_suite[$release]:-} ]] || suites+=("$release")
done

# The architectures of the binary packages it serves.
architectures="${build_archs[*]}"
mkdir "$scratch/conf"
for suite in "${suites[@]}"; do
  cat <<END
Origin: datecolor
Label: datecolor
Codename: $suite
Architectures: $architectures source
Components: main
Description: datecolor for Debian ${debian_number[$suite]} ($suite)
END
  [[ -z $key ]] || echo "SignWith: $key"
  echo
done >"$scratch/conf/distributions"

# Runs reprepro on the scratch database, writing into OUTDIR.
reprepro_run() {
  local last
  reprepro --silent --basedir "$scratch" --outdir "$out" "$@" >>"$scratch/reprepro.log" 2>&1 &&
    return
  last=$(tail -n 1 "$scratch/reprepro.log")
  die "reprepro $1 ${*: -1} failed: $last"
}
for i in "${!package_suites[@]}"; do
  package=${*:i+1:1}
  case $package in
  *.dsc) reprepro_run includedsc "${package_suites[i]}" "$package" ;;
  *.deb) reprepro_run includedeb "${package_suites[i]}" "$package" ;;
  esac
done

url=${DATECOLOR_APT_URL:-https://PUBLISHER-ADDRESS/datecolor/apt}
for suite in "${suites[@]}"; do
  {
    echo "Types: deb"
    echo "URIs: $url"
    echo "Suites: $suite"
    echo "Components: main"
    echo "Architectures: $architectures"
    [[ -z $key ]] || echo "Signed-By: /etc/apt/keyrings/datecolor-archive-keyring.gpg"
  } >"$out/datecolor-$suite.sources"
done
if [[ -n $key ]]; then
  gpg --batch --export --export-options export-minimal "$key" >"$out/datecolor-archive-keyring.gpg"
fi
