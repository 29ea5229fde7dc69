# shellcheck shell=bash
# Shared by the scripts that build FreeType and Allegro from the release
# tarballs in ../shared/vendor (or $DATECOLOR_VENDOR_DIR): the Windows build
# and the font fuzzer's sanitizer build. Sourced, not run. The caller sets
# here (the tree's top) and defines say and die, and runs with set -euo
# pipefail, said again here for shellcheck, which reads this file alone.
set -euo pipefail

# shellcheck disable=SC2154 # the caller sets here
# shellcheck source=scripts/lib/run-step.sh
. "$here/scripts/lib/run-step.sh"

vendor_dir=${DATECOLOR_VENDOR_DIR:-$here/../shared/vendor}
sums=packaging/windows/vendor.sha256
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/datecolor

# Checks each tarball named in the project's checksum list; says what is
# wrong with the first one that is missing or altered, and how to remake it.
check_tarballs() {
  local sum name actual
  while read -r sum name; do
    [[ -n $sum ]] || continue
    if [[ ! -f $vendor_dir/$name ]]; then
      die "missing $vendor_dir/$name; make it from its upstream release tag as docs/windows.md says"
    fi
    actual=$(sha256sum "$vendor_dir/$name" | cut -d' ' -f1)
    if [[ $actual != "$sum" ]]; then
      die "$vendor_dir/$name has checksum $actual, not $sum as $sums says; remake it from its upstream release tag as docs/windows.md says"
    fi
  done <"$here/$sums"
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
