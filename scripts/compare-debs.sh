#!/usr/bin/env bash
# Says whether two Debian packages are the same bytes and, when they are not,
# where they differ: each control file, and each entry's type, permissions,
# owner, time, link target and contents, and diffoscope's report (the first
# 200 lines) where it is installed. With --no-paths PATH..., also
# fails if a program in either package holds one of the paths: a build
# path left in it makes it differ wherever the tree is built.
#   scripts/compare-debs.sh A.deb B.deb [--no-paths PATH...]
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 A.deb B.deb [--no-paths PATH...]" >&2
  exit 2
fi
a=$1 b=$2
shift 2
paths=()
if (($#)) && [[ $1 == --no-paths ]]; then
  shift
  paths=("$@")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
differ() {
  echo "compare-debs: $*"
  status=1
}

# Each package unpacked, and a listing of its entries with all that tar
# records of them.
for side in a b; do
  deb=${!side}
  mkdir -p "$work/$side"
  dpkg-deb --raw-extract "$deb" "$work/$side/tree"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --numeric-owner -f - |
    awk '{ $3 = $3; print }' >"$work/$side.entries"
  dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time --numeric-owner -f - >"$work/$side.control"
done

if ! cmp -s "$a" "$b"; then
  differ "$a and $b are not the same bytes"
  diff "$work/a.control" "$work/b.control" | sed -n 's/^[<>] /  control entry: /p' || true
  diff "$work/a.entries" "$work/b.entries" | sed -n 's/^\([<>]\) /  \1 /p' || true
  files=$(cd "$work/a/tree" && find . -type f | LC_ALL=C sort)
  while IFS= read -r file; do
    if [[ -f $work/b/tree/$file ]] && ! cmp -s "$work/a/tree/$file" "$work/b/tree/$file"; then
      differ "  contents differ: ${file#./}"
    fi
  done <<<"$files"
  # Within the files, diffoscope shows where, as far as it can read them.
  if command -v diffoscope >/dev/null; then
    echo "compare-debs: diffoscope says:"
    diffoscope --text - "$a" "$b" 2>&1 | sed -n '1,200s/^/  /p' || true
  fi
fi

# The packaged programs hold no path of the build machine.
if ((${#paths[@]})); then
  for side in a b; do
    find "$work/$side/tree" -type f -print0 >"$work/$side.files"
    while IFS= read -r -d '' file; do
      kind=$(file -b "$file")
      [[ $kind == ELF* ]] || continue
      for path in "${paths[@]}"; do
        if grep -qaF -- "$path" "$file"; then
          differ "${!side}: ${file#"$work/$side/tree/"} holds the build path $path"
        fi
      done
    done <"$work/$side.files"
  done
fi
exit $status
