#!/usr/bin/env bash
# The slow, by-hand check that the Windows build gives the same bytes
# wherever it runs. It builds everything twice, the libraries included, from
# two copies of the tree in folders of different names and depths, each with
# an empty library cache in a place of its own, and compares the static
# libraries, datecolor.exe, the zip and the installer byte for byte. That is
# two cold library builds, some ten minutes on 2 cores; the tests in
# ./test.sh check the program's build the same way against two copies of
# one library cache.
#   scripts/checks/check-reproducible.sh [EMPTY-SCRATCH-FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# The copies have no ../shared beside them: they get the folder of the
# tarballs by its full path, when there is one; without it, each build makes
# them from upstream into its own cache.
vendor_dir=${DATECOLOR_VENDOR_DIR:-$here/../shared/vendor}
[[ ! -d $vendor_dir ]] || vendor_dir=$(cd "$vendor_dir" && pwd)
scratch=${1:-$(mktemp -d /tmp/datecolor-reproducible-XXXXXX)}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
trees=("$scratch/one/datecolor" "$scratch/second-checkout/src/datecolor-copy")
caches=("$scratch/cache" "$scratch/elsewhere/xdg-cache")

for i in 0 1; do
  echo "check-reproducible: building in ${trees[i]} with the cache in ${caches[i]}"
  mkdir -p "${trees[i]}"
  tar -C "$here" --anchored --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . |
    tar -C "${trees[i]}" -xf -
  if ! env -u DATECOLOR_WIN64_BUILD -u SOURCE_DATE_EPOCH \
    XDG_CACHE_HOME="${caches[i]}" DATECOLOR_VENDOR_DIR="$vendor_dir" \
    "${trees[i]}/scripts/build-windows.sh" >"$scratch/build-$i.log" 2>&1; then
    tail -n 20 "$scratch/build-$i.log" >&2
    echo "check-reproducible: build $i failed; its log is $scratch/build-$i.log" >&2
    exit 1
  fi
done

status=0
# Says whether the two builds' copies of a file, by its path in each, are
# the same.
compare() {
  if cmp -s "$1" "$2"; then
    echo "same       ${1#"$scratch"/}"
  else
    echo "DIFFERENT  ${1#"$scratch"/} and ${2#"$scratch"/}"
    status=1
  fi
}
deps=("${caches[0]}"/datecolor/win64-deps-*)
for lib in "${deps[0]}"/lib/*.a; do
  compare "$lib" "${caches[1]}/datecolor/${lib#"${caches[0]}/datecolor/"}"
done
name=$(cat "${trees[0]}/build-win64/program/package_name.txt")
for file in "build-win64/stage/$name/datecolor.exe" "dist/$name.zip" "dist/$name-setup.exe"; do
  compare "${trees[0]}/$file" "${trees[1]}/$file"
done
if ((status == 0)); then
  rm -rf "$scratch"
else
  echo "check-reproducible: the builds are kept in $scratch" >&2
fi
exit $status
