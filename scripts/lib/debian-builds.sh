# shellcheck shell=bash
# Builds datecolor's source package the way Debian's build daemons do: with
# sbuild in unshare mode, in a clean root of the Debian release it is for,
# made by mmdebstrap from the archive this machine's apt uses. Sourced, not
# run, by the release (scripts/release/make-release.sh) and the by-hand check
# of the packages (scripts/checks/check-debian-archive.sh). The caller sets
# here (the tree's top) and defines die, and runs with set -euo pipefail,
# said again here for shellcheck, which reads this file alone.
#
# Unshare mode maps the root's ids to the user's subordinate ids
# (/etc/subuid, /etc/subgid), which useradd gives every ordinary user;
# root_ids makes sure there are some, and adds a range for root, which has
# none of its own, only when asked to.
set -euo pipefail

# shellcheck disable=SC2034 # read by the scripts that source this
# The Debian releases datecolor is built for, their numbers in the versions
# of the builds for them (1.0.1-1~deb12u1), and the architectures built:
# amd64 natively, with the build-time tests, and arm64 cross-built.
debian_releases=(bookworm trixie)
declare -A debian_number=([bookworm]=12 [trixie]=13)
build_archs=(amd64 arm64)

# Checks that the user who runs this has subordinate ids for unshare mode.
# With add, run as root, it gives root a range of 65536 past every other
# user's in each file that has no line for root, and says so. Root's line
# goes first: run as root, util-linux 2.38's unshare --map-auto, which
# autopkgtest's unshare backend runs, takes the file's first range, whoever
# it belongs to, and newuidmap then refuses it; a line of root's that is
# not first is moved there.
#   root_ids check|add
root_ids() {
  local file first user line rest top
  user=$(id -un)
  for file in /etc/subuid /etc/subgid; do
    line=$(grep -m 1 "^$user:" "$file" 2>/dev/null) || true
    if [[ $1 != add || $user != root ]]; then
      [[ -n $line ]] ||
        die "$user has no subordinate ids in $file, which sbuild's unshare mode needs: add a range (usermod --add-subuids and --add-subgids)"
      continue
    fi
    touch "$file"
    if [[ -z $line ]]; then
      first=$(awk -F: 'BEGIN { n = 100000 } $2 + $3 > n { n = $2 + $3 } END { print n }' "$file")
      line=root:$first:65536
      echo "added $line to $file: root had no subordinate ids"
    else
      top=$(head -n 1 "$file")
      [[ $top != "$line" ]] || continue
      echo "moved $line to the top of $file, where unshare --map-auto looks"
    fi
    rest=$(grep -v "^root:" "$file") || true
    printf '%s\n' "$line" ${rest:+"$rest"} >"$file"
  done
}

# Makes DIR/RELEASE-VARIANT.tar.gz, a clean root of the Debian release
# RELEASE (variant buildd for builds, minbase for installing into) from the
# archive this machine's apt uses, unless DIR holds it already. Made under
# a name of its own and renamed when whole.
#   root_tarball RELEASE VARIANT DIR
root_tarball() {
  local release=$1 variant=$2 dir=$3 tarball text lines partial made
  tarball=$dir/$release-$variant.tar.gz
  if [[ -s $tarball ]]; then
    made=$(date -u -r "$tarball" '+%F %T UTC')
    echo "reusing $tarball, made $made"
    return
  fi
  # shellcheck disable=SC2154 # the caller sets here
  text=$("$here/scripts/helpers/debian-archive.sh" --sources "$release")
  mapfile -t lines <<<"$text"
  mkdir -p "$dir"
  partial=$dir/partial-$release-$variant.tar.gz
  rm -f "$partial"
  mmdebstrap --variant="$variant" "$release" "$partial" "${lines[@]}"
  mv "$partial" "$tarball"
}

# Writes sbuild's configuration to FILE: it builds as the root's
# unprivileged user sbuild, not as root, which would hide permission bugs,
# unpacks its roots under WORK, and runs none of the checkers (lintian,
# autopkgtest, piuparts), which the check runs as steps of its own.
#   sbuild_config FILE WORK
sbuild_config() {
  cat >"$1" <<EOF
\$build_user = 'sbuild';
\$chroot_mode = 'unshare';
\$run_lintian = 0;
\$run_autopkgtest = 0;
\$run_piuparts = 0;
\$unshare_tmpdir_template = '$2/sbuild.XXXXXXXX';
1;
EOF
}

# Builds the source package DSC with sbuild in the buildd root TARBALL, for
# ARCH, into OUTDIR, with the configuration CONFIG (sbuild_config); the
# .changes names DIST as the distribution the upload goes to: amd64
# natively, the source package and the Architecture: all packages too,
# with the build-time tests unless NOCHECK is nocheck; arm64 cross-built
# (sbuild gives the cross and nocheck profiles). The cross build installs
# the release's own apt-utils first: without it sbuild copies this
# machine's apt solver into the root, and Debian 12's does not run on
# Debian 13.
#   sbuild_dsc CONFIG TARBALL DSC ARCH OUTDIR DIST [NOCHECK]
sbuild_dsc() {
  local config=$1 tarball=$2 dsc=$3 arch=$4 dir=$5 dist=$6 nocheck=${7:-} options=()
  case $arch in
  amd64)
    options=(--arch=amd64 --source --arch-any --arch-all)
    if [[ $nocheck == nocheck ]]; then
      options+=(--profiles=nocheck)
    fi
    ;;
  arm64)
    options=(--build=amd64 --host=arm64 --no-source --arch-any --no-arch-all
      --chroot-setup-commands='apt-get update'
      --chroot-setup-commands='apt-get install -y --no-install-recommends apt-utils')
    ;;
  *) die "builds are for ${build_archs[*]}, not $arch" ;;
  esac
  mkdir -p "$dir"
  env SBUILD_CONFIG="$config" ${nocheck:+DEB_BUILD_OPTIONS=nocheck} sbuild --verbose \
    --dist="$dist" --chroot="$tarball" --build-dir="$dir" "${options[@]}" "$dsc"
}

# Makes COPY a copy of the tree TREE (a copy of a commit's files) for the
# Debian release RELEASE: TREE's own, with one changelog entry on top that
# gives it the version VERSION~debNNu1 and RELEASE as its distribution, as
# Debian's backports and third-party repositories tell their builds apart.
# Such versions sort below VERSION and in the releases' order, so that a
# system upgraded from Debian 12 to 13 takes the Debian 13 build. The entry
# carries the date of the one below it, which the orig tarball's times come
# from, so that every release's orig tarball is the same bytes. Sets
# release_version to the version.
#   release_tree TREE RELEASE COPY
release_tree() {
  local tree=$1 release=$2 copy=$3 changelog field value number
  local -A entry
  changelog=$tree/debian/changelog
  for field in Source Version Urgency Maintainer Date; do
    value=$(dpkg-parsechangelog -l "$changelog" -S"$field")
    entry[$field]=$value
  done
  number=${debian_number[$release]}
  release_version=${entry[Version]}~deb${number}u1
  rm -rf "$copy"
  mkdir -p "$copy"
  cp -a "$tree/." "$copy/"
  {
    printf '%s (%s) %s; urgency=%s\n\n' "${entry[Source]}" "$release_version" "$release" \
      "${entry[Urgency]}"
    printf '  * Built for Debian %s (%s).\n\n' "$number" "$release"
    printf ' -- %s  %s\n\n' "${entry[Maintainer]}" "${entry[Date]}"
    cat "$changelog"
  } >"$copy/debian/changelog"
}
