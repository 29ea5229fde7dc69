# shellcheck shell=bash
# Shared by the scripts that build FreeType and Allegro from their release
# tarballs: the Windows build and the font fuzzer's sanitizer build. The
# tarballs come from the folder $DATECOLOR_VENDOR_DIR (by default
# ../shared/vendor), else from the cache, else they are made from the
# libraries' upstream release tags; each is checked against the project's
# checksum list before use. Sourced, not run. The caller sets here (the
# tree's top) and defines say and die, and runs with set -euo pipefail,
# said again here for shellcheck, which reads this file alone.
set -euo pipefail

# shellcheck disable=SC2154 # the caller sets here
# shellcheck source=scripts/lib/run-step.sh
. "$here/scripts/lib/run-step.sh"

given_vendor_dir=${DATECOLOR_VENDOR_DIR:-$here/../shared/vendor}
sums=packaging/windows/vendor.sha256
pins=packaging/windows/vendor-upstream.txt
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/datecolor
vendor_cache=$cache_root/vendor
fetch_temp=() # the temporary files and folders of filling the cache

# Checks the tarball $1 against the checksum $2 from the checksum list, and
# says which file is altered and how to remake it if it differs.
check_tarball() {
  local actual
  actual=$(sha256sum "$1" | cut -d' ' -f1)
  if [[ $actual != "$2" ]]; then
    die "$1 has checksum $actual, not $2 as $sums says; remake it from its upstream release tag as docs/windows.md says"
  fi
}

# Sets vendor_dir to a folder that holds every tarball the checksum list
# names, each checked against it: the given folder when it holds them all,
# else the cache. One folder holds them all because the Windows build reads
# the licences from the same tarballs. Either way the cache keeps a checked
# copy of each, taken from the given folder or made from upstream, so that
# a build from another copy of the tree (a release's export of its commit,
# a test's clone) finds them there. The temporary files that filling the
# cache makes go in every case, a signal included (an EXIT trap: the
# callers set none of their own).
# shellcheck disable=SC2034 # vendor_dir is read by the scripts that source this
find_tarballs() {
  local line sum name missing=0 lines
  mapfile -t lines <"$here/$sums"
  for line in "${lines[@]}"; do
    read -r sum name <<<"$line"
    [[ -n ${sum:-} ]] || continue
    if [[ -f $given_vendor_dir/$name ]]; then
      check_tarball "$given_vendor_dir/$name" "$sum"
    else
      missing=1
    fi
  done
  trap 'rm -rf "${fetch_temp[@]}"' EXIT
  for line in "${lines[@]}"; do
    read -r sum name <<<"$line"
    [[ -n ${sum:-} ]] || continue
    if [[ -f $vendor_cache/$name ]]; then
      check_tarball "$vendor_cache/$name" "$sum"
    elif [[ -f $given_vendor_dir/$name ]]; then
      keep_tarball "$given_vendor_dir/$name" "$sum"
    else
      fetch_tarball "$name" "$sum"
    fi
  done
  rm -rf "${fetch_temp[@]}"
  fetch_temp=()
  trap - EXIT
  vendor_dir=$given_vendor_dir
  ((!missing)) || vendor_dir=$vendor_cache
}

# Copies the tarball $1 into the cache under its own name, readable by all
# as a source tarball is, checked against the checksum $2 there, through a
# temporary file renamed into place, so that the cache never holds a
# partial or unchecked tarball.
keep_tarball() {
  mkdir -p "$vendor_cache"
  fetch_temp+=("$(mktemp "$vendor_cache/.${1##*/}.XXXXXX")")
  cp "$1" "${fetch_temp[-1]}"
  check_tarball "${fetch_temp[-1]}" "$2"
  chmod 0644 "${fetch_temp[-1]}"
  mv -f "${fetch_temp[-1]}" "$vendor_cache/${1##*/}"
}

# Makes the tarball $1 (checksum $2) as docs/windows.md says from a depth-1
# clone of its library's release tag, upstream or where the setting
# DATECOLOR_<LIBRARY>_URL points, and keeps it in the cache. It checks that
# the tag names the commit the pins list holds, and the tarball's checksum.
# A failure stops the script with one line naming the library, what was
# wrong, and how to supply the tarball instead. The archive leaves out the
# user's own git settings for archives, line ends and attributes, so that
# anyone makes the same bytes.
fetch_tarball() {
  local name=$1 sum=$2 library=${1%%-*} tag='' commit='' url='' setting work got why
  local offline="to build offline, set DATECOLOR_VENDOR_DIR to a folder holding $name (sha256 $sum), made as docs/windows.md says"
  read -r tag commit url < <(awk -v library="$library" '$1 == library { print $2, $3, $4 }' "$here/$pins") || true
  [[ -n $url ]] || die "$library: $pins names no release tag and commit for it; $offline"
  setting=DATECOLOR_${library^^}_URL
  url=${!setting:-$url}
  work=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-fetch-XXXXXX")
  fetch_temp+=("$work")
  if ! GIT_TERMINAL_PROMPT=0 git clone --quiet --bare --depth 1 --branch "$tag" "$url" \
    "$work/repo.git" 2>"$work/clone.log"; then
    why=$(grep -m 1 . "$work/clone.log") || why="no message"
    die "$library: cloning tag $tag of $url failed ($why); $offline"
  fi
  got=$(git -C "$work/repo.git" rev-parse --verify --quiet "$tag^{commit}") || got=none
  if [[ $got != "$commit" ]]; then
    die "$library: tag $tag of $url names commit $got, not $commit as $pins pins; $offline"
  fi
  if ! git -C "$work/repo.git" -c tar.umask=0002 -c core.autocrlf=false \
    -c core.attributesFile=/dev/null archive --format=tar --prefix="${name%.tar.gz}/" "$tag" |
    gzip -n -9 >"$work/$name"; then
    die "$library: archiving tag $tag of $url failed; $offline"
  fi
  got=$(sha256sum "$work/$name" | cut -d' ' -f1)
  if [[ $got != "$sum" ]]; then
    die "$library: the tarball made from tag $tag of $url has checksum $got, not $sum as $sums says; $offline"
  fi
  keep_tarball "$work/$name" "$sum"
  say "made $name from tag $tag of $url"
}

# The folder name of a library's release tarball in the checksum list, such
# as freetype-2.14.3: moving to a newer release is a new line there.
release() { sed -n "s/^[0-9a-f]*  \($1-[0-9.]*\)\.tar\.gz\$/\1/p" "$here/$sums"; }

# Sets deps to the cached prefix $cache_root/$1-KEY, where KEY hashes the
# text on standard input (the recipe and what it depends on) and the state
# of the installed packages, whose compilers and headers build it, building
# it first with the function $2 PREFIX WORK if the cache has none. The build
# goes to a temporary folder that is renamed into place only when complete,
# under a lock, so no half-built tree is ever used. The recipe runs as a
# step (scripts/lib/run-step.sh): any command in it that fails fails the build,
# which then says which command it was and leaves nothing marked complete.
# Only this script holds the lock: the recipe's commands run without its
# descriptor, so none that outlives the build keeps the next run waiting.
cached_prefix() {
  local kind=$1 build=$2 key work logs
  key=$({
    cat
    "$here/scripts/helpers/packages-state.sh"
  } | sha256sum | cut -c1-16)
  deps=$cache_root/$kind-$key
  mkdir -p "$cache_root"
  exec 9>"$cache_root/$kind.lock"
  flock 9
  if [[ -f $deps/.complete ]]; then
    say "reusing FreeType and Allegro from $deps"
  else
    say "building FreeType and Allegro into $deps (a few minutes, once)"
    work=$(mktemp -d "$cache_root/$kind-$key.XXXXXX")
    run_step "$build" "$deps" "$work" 9>&-
    if ((step_rc != 0)); then
      logs=("$work"/*.log)
      [[ ! -f ${logs[0]} ]] || tail -n 20 "${logs[@]}" >&2 || true
      die "building the libraries failed; the logs are in $work"
    fi
    touch "$work/stage$deps/.complete"
    rm -rf "$deps"
    mv "$work/stage$deps" "$deps"
    rm -rf "$work"
  fi
  exec 9>&-
}

# Applies, in name order, the patches for library $2 kept beside the
# Windows recipe (packaging/windows/patches/LIBRARY-*.patch) to the unpacked
# source folder $1. Each patch's header says what it mends and names the
# reproducer beside it.
apply_patches() {
  local patch
  for patch in "$here"/packaging/windows/patches/"$2"-*.patch; do
    [[ -f $patch ]] || continue
    patch -d "$1" -p1 --quiet <"$patch" || die "${patch#"$here"/} does not apply to ${1##*/}"
  done
}
