#!/usr/bin/env bash
# Makes a datecolor release from the commit this git clone has checked out,
# into OUTDIR, a folder of its own (new, or empty):
#   the orig tarball;
#   for each Debian release it supports (12 bookworm, 13 trixie), the source
#   package whose version names that release (1.0.1-1~deb12u1, made from the
#   commit's with one changelog entry more) and its amd64 and arm64 binary
#   packages, with their .buildinfo and .changes: built by sbuild in unshare
#   mode in a clean root of that release, amd64 natively with the build-time
#   tests and arm64 cross-built (scripts/lib/debian-builds.sh), so that what
#   Debian this machine runs does not matter;
#   the Windows zip and installer;
#   COMMIT, the commit they were made from;
#   SHA256SUMS over all of these;
#   apt/, the apt repository for amd64, arm64 and source, a suite for each
#   Debian release named by its codename, with its public keyring and a
#   datecolor-CODENAME.sources for each (scripts/release/make-apt-repository.sh);
#   the debug symbol packages stay beside it, out of the users' repository.
# DATECOLOR_SIGNING_KEY names a secret key in gpg's keyring (GNUPGHOME or
# ~/.gnupg): SHA256SUMS gets a detached armoured signature (SHA256SUMS.asc),
# debsign signs the .dsc, .buildinfo and .changes, and the repository's
# Release files are signed (InRelease, Release.gpg). DATECOLOR_APT_URL is the
# address where apt/ will be published, which the .sources files name.
# Without a key the release is refused, unless --unsigned asks for one that
# apt refuses; without an address it is refused, unless
# --placeholder-address asks for .sources files that hold a placeholder.
# --host-builds builds the Debian packages on this machine instead
# (scripts/build-debs.sh), with its own libraries whatever release they are
# for: a quicker way for trials and the tests, never one to publish.
# Everything is built from an export of the commit alone, never from the
# work tree, whose ignored folders (build-win64/, dist/) can hold what the
# commit does not. It refuses, in one line, a tree with uncommitted changes
# or whose places that hold the version disagree
# (scripts/release/tree-version.sh). The same commit gives the same files
# but for the signatures and the dates in the repository's Release files.
# sbuild and mmdebstrap run as the user who runs this, in unshare mode,
# which needs the user's subordinate ids; the clean roots are kept under
# ${XDG_CACHE_HOME:-$HOME/.cache}/datecolor/sbuild-roots/ and made afresh
# when a week old.
#   scripts/release/make-release.sh [--unsigned] [--placeholder-address] [--host-builds] OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C
say() { echo "make-release: $*"; }
die() {
  echo "make-release: $*" >&2
  exit 1
}
usage() {
  echo "usage: $0 [--unsigned] [--placeholder-address] [--host-builds] OUTDIR" >&2
  exit 2
}
# shellcheck source=scripts/lib/debian-builds.sh
. "$here/scripts/lib/debian-builds.sh"
# shellcheck source=scripts/lib/run-step.sh
. "$here/scripts/lib/run-step.sh"

unsigned='' placeholder='' host_builds=''
while (($#)); do
  case $1 in
  --host-builds)
    host_builds=yes
    shift
    ;;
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

# The commit's files, as git holds them.
git -C "$here" archive --format=tar --prefix=tree/ "$commit" | tar -C "$scratch" -xf -
tree=$scratch/tree
debs=$scratch/debs

# The Debian packages of each release, built from a copy of the commit's
# files whose changelog gives the release's version, into $debs/RELEASE/ARCH.
if [[ -z $host_builds ]]; then
  native=$(dpkg --print-architecture)
  [[ $native == amd64 ]] ||
    die "the packages are built on amd64: amd64 natively and arm64 cross-built"
  "$tree/scripts/install-deps.sh" packages-debian-check.txt
  root_ids check
  # sbuild unpacks its roots in the scratch folder as the user's
  # subordinate ids, which must be able to pass through it: mktemp makes it
  # for the user alone.
  chmod 0755 "$scratch"
  roots=${XDG_CACHE_HOME:-$HOME/.cache}/datecolor/sbuild-roots
  mkdir -p "$roots"
  find "$roots" -maxdepth 1 -name '*.tar.gz' -mtime +7 -delete
  sbuild_config "$scratch/sbuild.conf" "$scratch"
fi
declare -A versions
for release in "${debian_releases[@]}"; do
  copy=$scratch/tree-$release
  release_tree "$tree" "$release" "$copy"
  versions[$release]=$release_version
  say "building the packages for Debian ${debian_number[$release]} ($release), $release_version"
  if [[ -n $host_builds ]]; then
    for arch in "${build_archs[@]}"; do
      "$copy/scripts/build-debs.sh" --arch "$arch" "$debs/$release/$arch"
    done
  else
    "$copy/scripts/build-debs.sh" --source "$debs/$release/source"
    dsc=$debs/$release/source/datecolor_${release_version#*:}.dsc
    root_tarball "$release" buildd "$roots"
    for arch in "${build_archs[@]}"; do
      log=$scratch/sbuild-$release-$arch.log
      run_step sbuild_dsc "$scratch/sbuild.conf" "$roots/$release-buildd.tar.gz" "$dsc" "$arch" \
        "$debs/$release/$arch" "$release" >"$log" 2>&1
      if ((step_rc)); then
        tail -n 40 "$log" >&2
        die "sbuild failed for $release $arch (the end of its log is above)"
      fi
    done
    cp "$debs/$release/source/datecolor_$version.orig.tar.gz" "$debs/$release/amd64/"
  fi
  rm -rf "$copy"
done
DATECOLOR_WIN64_BUILD=$scratch/build-win64 "$tree/scripts/build-windows.sh"
windows=$tree/dist

# Every file the release holds but COMMIT and the sums: the orig tarball,
# the same bytes for every release; each release's source package from its
# amd64 build, and each build's binary packages, .buildinfo and .changes;
# and the Windows files.
orig=datecolor_$version.orig.tar.gz
for release in "${debian_releases[@]}"; do
  [[ -f $debs/$release/amd64/$orig ]] || die "the $release amd64 build left no $orig"
  if [[ -f $out/$orig ]]; then
    cmp -s "$out/$orig" "$debs/$release/amd64/$orig" ||
      die "the releases' $orig differ: the orig tarball is not made reproducibly"
  else
    cp "$debs/$release/amd64/$orig" "$out/"
  fi
  v=${versions[$release]#*:}
  for file in "datecolor_$v.dsc" "datecolor_$v.debian.tar.xz"; do
    [[ -f $debs/$release/amd64/$file ]] || die "the $release amd64 build left no $file"
    cp "$debs/$release/amd64/$file" "$out/"
  done
  for arch in "${build_archs[@]}"; do
    for file in "datecolor_${v}_$arch.deb" "datecolor-dbgsym_${v}_$arch.deb" \
      "datecolor_${v}_$arch.buildinfo" "datecolor_${v}_$arch.changes"; do
      [[ -f $debs/$release/$arch/$file ]] || die "the $release $arch build left no $file"
      cp "$debs/$release/$arch/$file" "$out/"
    done
  done
done
for file in "datecolor-$version-win64.zip" "datecolor-$version-win64-setup.exe"; do
  [[ -f $windows/$file ]] || die "the Windows build left no $file"
  cp "$windows/$file" "$out/"
done
echo "$commit" >"$out/COMMIT"

# debsign signs each .changes with the .dsc and .buildinfo it names, and
# writes their new checksums into it; the arm64 .changes, which names no
# .dsc, takes its .buildinfo alone.
if [[ -n $key ]]; then
  for release in "${debian_releases[@]}"; do
    v=${versions[$release]#*:}
    if ! { debsign -k"$key" --re-sign "$out/datecolor_${v}_amd64.changes" &&
      debsign -k"$key" --no-re-sign "$out/datecolor_${v}_arm64.changes"; } >"$scratch/debsign.log" 2>&1; then
      last=$(tail -n 1 "$scratch/debsign.log")
      die "debsign failed: $last"
    fi
  done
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
sign=() packages=()
[[ -z $key ]] || sign=(--sign "$key")
for release in "${debian_releases[@]}"; do
  v=${versions[$release]#*:}
  packages+=("$out/datecolor_$v.dsc" "$out/datecolor_${v}_amd64.deb" "$out/datecolor_${v}_arm64.deb")
done
"$here/scripts/release/make-apt-repository.sh" "${sign[@]}" "$out/apt" "${packages[@]}"

made=()
for release in "${debian_releases[@]}"; do
  made+=("${versions[$release]}")
done
say "made datecolor $version (${made[*]}) from commit $commit in $out"
[[ -z $placeholder ]] ||
  say "apt/'s .sources files name a placeholder address, as asked: replace it before publishing"
[[ -z $unsigned ]] ||
  say "the release is unsigned, as asked: SHA256SUMS, the .dsc and .changes and the repository carry no signature, and apt refuses the repository"
[[ -z $host_builds ]] ||
  say "the Debian packages were built on this machine, as asked, against its libraries: a trial, not a release to publish"
