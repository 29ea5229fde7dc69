#!/usr/bin/env bash
# Makes datecolor's apt repository in OUTDIR (new, or empty) with reprepro,
# from the given source packages (.dsc, beside their tarballs) and binary
# packages (.deb): the suite "stable", component main, for amd64, arm64 and
# source, in the layout any static web server can serve (dists/, pool/).
# With --sign KEY (a secret key in gpg's keyring, GNUPGHOME or ~/.gnupg) the
# suite's Release is signed (InRelease, Release.gpg), and beside dists/ and
# pool/ go the key's public keyring, datecolor-archive-keyring.gpg, and
# datecolor.sources, the deb822 file that names the repository and, in
# Signed-By, where its keyring is installed, for binary packages of amd64
# and arm64 (a user who wants the source adds deb-src to its Types).
# DATECOLOR_APT_URL is the address OUTDIR will be published at; without it,
# datecolor.sources holds a placeholder to replace. reprepro's own database
# stays in a scratch folder.
#   scripts/release/make-apt-repository.sh [--sign KEY] OUTDIR PACKAGE...
set -euo pipefail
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

# The architectures of the binary packages it serves.
architectures="amd64 arm64"
mkdir "$scratch/conf"
cat >"$scratch/conf/distributions" <<END
Origin: datecolor
Label: datecolor
Suite: stable
Codename: stable
Architectures: $architectures source
Components: main
Description: datecolor releases
END
[[ -z $key ]] || echo "SignWith: $key" >>"$scratch/conf/distributions"

# Runs reprepro on the scratch database, writing into OUTDIR.
reprepro_run() {
  local last
  reprepro --silent --basedir "$scratch" --outdir "$out" "$@" >>"$scratch/reprepro.log" 2>&1 &&
    return
  last=$(tail -n 1 "$scratch/reprepro.log")
  die "reprepro $1 ${*: -1} failed: $last"
}
for package in "$@"; do
  case $package in
  *.dsc) reprepro_run includedsc stable "$package" ;;
  *.deb) reprepro_run includedeb stable "$package" ;;
  *) die "$package is neither a .dsc nor a .deb" ;;
  esac
done

url=${DATECOLOR_APT_URL:-https://PUBLISHER-ADDRESS/datecolor/apt}
{
  echo "Types: deb"
  echo "URIs: $url"
  echo "Suites: stable"
  echo "Components: main"
  echo "Architectures: $architectures"
  [[ -z $key ]] || echo "Signed-By: /etc/apt/keyrings/datecolor-archive-keyring.gpg"
} >"$out/datecolor.sources"
if [[ -n $key ]]; then
  gpg --batch --export --export-options export-minimal "$key" >"$out/datecolor-archive-keyring.gpg"
fi
