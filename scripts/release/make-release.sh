#!/usr/bin/env bash
# Makes a datecolor release from the commit this git clone has checked out,
# into OUTDIR, a folder of its own (new, or empty):
#   the orig tarball and the source package (.dsc, .debian.tar.xz);
#   the amd64 and arm64 binary packages, with their .buildinfo and .changes;
#   the Windows zip and installer;
#   COMMIT, the commit they were made from;
#   SHA256SUMS over all of these;
#   apt/, the apt repository for amd64, arm64 and source, with its public
#   keyring and datecolor.sources (scripts/release/make-apt-repository.sh);
#   the debug symbol packages stay beside it, out of the users' repository.
# DATECOLOR_SIGNING_KEY names a secret key in gpg's keyring (GNUPGHOME or
# ~/.gnupg): SHA256SUMS gets a detached armoured signature (SHA256SUMS.asc),
# debsign signs the .dsc, .buildinfo and .changes, and the repository's
# Release is signed (InRelease, Release.gpg). DATECOLOR_APT_URL is the
# address where apt/ will be published, which datecolor.sources names.
# Without a key the release is refused, unless --unsigned asks for one that
# apt refuses; without an address it is refused, unless
# --placeholder-address asks for datecolor.sources to hold a placeholder.
# Everything is built from an export of the commit alone
# (scripts/build-debs.sh, scripts/build-windows.sh, run in it), never from
# the work tree, whose ignored folders (build-win64/, dist/) can hold what
# the commit does not. It refuses, in one line, a tree with uncommitted
# changes or whose places that hold the version disagree
# (scripts/release/tree-version.sh). The same commit gives the same files
# but for the signatures and the dates in the repository's Release.
#   scripts/release/make-release.sh [--unsigned] [--placeholder-address] OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C
say() { echo "make-release: $*"; }
die() {
  echo "make-release: $*" >&2
  exit 1
}
usage() {
  echo "usage: $0 [--unsigned] [--placeholder-address] OUTDIR" >&2
  exit 2
}

unsigned='' placeholder=''
while (($#)); do
  case $1 in
  --unsigned)
    unsigned=yes
    shift
    ;;
  --placeholder-address)
    placeholder=yes
    shift
    ;;
  -*) usage ;;
  *) break ;;
  esac
done
(($# == 1)) || usage
out=$1

# The tree: committed, and one version in every place that holds it.
git -C "$here" rev-parse --git-dir >/dev/null 2>&1 || die "$here is not a git clone: a release records its commit"
changes=$(git -C "$here" status --porcelain --untracked-files=normal)
if [[ -n $changes ]]; then
  count=$(wc -l <<<"$changes")
  first=$(head -n 1 <<<"$changes")
  die "the tree has uncommitted changes ($count files, ${first:3} first): commit or stash them"
fi
version=$("$here/scripts/release/tree-version.sh" "$here") || exit 1
package_version=$(dpkg-parsechangelog -l "$here/debian/changelog" -SVersion)
commit=$(git -C "$here" rev-parse HEAD)

# A release is signed and names its address unless asked, by name, not to.
key=${DATECOLOR_SIGNING_KEY:-}
if [[ -z $key && -z $unsigned ]]; then
  die "no DATECOLOR_SIGNING_KEY: name the release key, or pass --unsigned for a release apt refuses"
fi
[[ -z $key || -z $unsigned ]] || die "--unsigned, yet DATECOLOR_SIGNING_KEY names $key: choose one"
url=${DATECOLOR_APT_URL:-}
if [[ -z $url && -z $placeholder ]]; then
  die "no DATECOLOR_APT_URL: name where apt/ is published, or pass --placeholder-address"
fi
[[ -z $url || -z $placeholder ]] || die "--placeholder-address, yet DATECOLOR_APT_URL is $url: choose one"
if [[ -n $key ]]; then
  gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 ||
    die "DATECOLOR_SIGNING_KEY $key names no secret key in gpg's keyring"
  # The key's own fingerprint, so that nothing else that matches the name signs.
  key=$(gpg --batch --with-colons --list-secret-keys "$key" | awk -F: '$1 == "fpr" && !found { print $10; found = 1 }')
fi

if [[ -e $out ]]; then
  held=$(ls -A "$out")
  [[ -z $held ]] || die "$out is not empty: a release goes into a folder of its own"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-release-XXXXXX")
# A release that fails half-way is not left looking like one.
trap 'status=$?; rm -rf "$scratch"; ((status == 0)) || rm -rf "$out"' EXIT

# The commit's files, as git holds them, and the packages built from them
# there. The Windows build takes the library tarballs from the cache that
# the tree's own builds keep them in, or makes them from upstream
# (scripts/lib/vendor-libs.sh).
git -C "$here" archive --format=tar --prefix=tree/ "$commit" | tar -C "$scratch" -xf -
tree=$scratch/tree
debs=$scratch/debs
for arch in amd64 arm64; do
  "$tree/scripts/build-debs.sh" --arch "$arch" "$debs/$arch"
done
DATECOLOR_WIN64_BUILD=$scratch/build-win64 "$tree/scripts/build-windows.sh"
windows=$tree/dist

# Every file the release holds but COMMIT and the sums: the source package
# from the amd64 build (the arm64 build's must be the same bytes), each
# build's binary packages, .buildinfo and .changes, and the Windows files.
source_files=("datecolor_$version.orig.tar.gz" "datecolor_$package_version.dsc"
  "datecolor_$package_version.debian.tar.xz")
for file in "${source_files[@]}"; do
  [[ -f $debs/amd64/$file ]] || die "the amd64 build left no $file"
  cmp -s "$debs/amd64/$file" "$debs/arm64/$file" ||
    die "the amd64 and arm64 builds' $file differ: the source package is not made reproducibly"
  cp "$debs/amd64/$file" "$out/"
done
for arch in amd64 arm64; do
  for file in "datecolor_${package_version}_$arch.deb" "datecolor-dbgsym_${package_version}_$arch.deb" \
    "datecolor_${package_version}_$arch.buildinfo" "datecolor_${package_version}_$arch.changes"; do
    [[ -f $debs/$arch/$file ]] || die "the $arch build left no $file"
    cp "$debs/$arch/$file" "$out/"
  done
done
for file in "datecolor-$version-win64.zip" "datecolor-$version-win64-setup.exe"; do
  [[ -f $windows/$file ]] || die "the Windows build left no $file"
  cp "$windows/$file" "$out/"
done
echo "$commit" >"$out/COMMIT"

# debsign signs each .changes with the .dsc and .buildinfo it names, and
# writes their new checksums into it; the second .changes takes the .dsc
# signed for the first as it is.
if [[ -n $key ]]; then
  if ! { debsign -k"$key" --re-sign "$out/datecolor_${package_version}_amd64.changes" &&
    debsign -k"$key" --no-re-sign "$out/datecolor_${package_version}_arm64.changes"; } >"$scratch/debsign.log" 2>&1; then
    last=$(tail -n 1 "$scratch/debsign.log")
    die "debsign failed: $last"
  fi
fi

# The sums, in name order, and their signature.
(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | sort | xargs -d '\n' sha256sum >"$scratch/SHA256SUMS")
mv "$scratch/SHA256SUMS" "$out/SHA256SUMS"
if [[ -n $key ]]; then
  gpg --batch --yes --local-user "$key" --armor --detach-sign \
    --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
fi

# The repository, with the packages signed above; the debug symbols stay
# in the release folder, for those who fetch them on purpose.
sign=()
[[ -z $key ]] || sign=(--sign "$key")
"$here/scripts/release/make-apt-repository.sh" "${sign[@]}" "$out/apt" "$out/datecolor_$package_version.dsc" \
  "$out"/datecolor_"$package_version"_*.deb

say "made datecolor $version ($package_version) from commit $commit in $out"
[[ -z $placeholder ]] ||
  say "apt/datecolor.sources names a placeholder address, as asked: replace it before publishing"
[[ -z $unsigned ]] ||
  say "the release is unsigned, as asked: SHA256SUMS, the .dsc and .changes and the repository carry no signature, and apt refuses the repository"
