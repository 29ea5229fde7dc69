#!/usr/bin/env bash
# Makes a delay-load import library for a DLL from the toolchain's ordinary
# import library: the same functions, bound at their first call through
# the C runtime's __delayLoadHelper2 (LoadLibrary by bare name, after the
# program has set its DLL search to System32) instead of by the loader
# before main. The output depends on nothing but the inputs.
#   delay-import-lib.sh NM DLLTOOL IMPORT_LIBRARY DLL_NAME OUTPUT
set -euo pipefail
nm=$1 dlltool=$2 import_library=$3 dll_name=$4 output=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The functions the import library names, one export each.
{
  echo "LIBRARY $dll_name"
  echo "EXPORTS"
  "$nm" "$import_library" | sed -n 's/^[0-9a-f]* I __imp_\(.*\)$/\1/p' | LC_ALL=C sort -u
} >"$work/exports.def"
grep -q -v -e '^LIBRARY ' -e '^EXPORTS$' "$work/exports.def" ||
  { echo "delay-import-lib: $import_library names no functions" >&2; exit 1; }

# dlltool names its temporary objects after the prefix, and the import
# descriptor's symbols after the archive's file name, so each library keeps
# its own name (libopengl32.a), or the link would bind every function to
# one DLL; a fixed prefix keeps the archive the same from run to run.
archive=$(basename "$output")
(cd "$work" && "$dlltool" --input-def exports.def --dllname "$dll_name" \
  --temp-prefix "${archive%.a}" --output-delaylib "$archive")
mv "$work/$archive" "$output"
