#!/usr/bin/env bash
# Builds FreeType and Allegro (core, memfile, image with no formats, font,
# TTF, primitives) for the font fuzzer from the same release tarballs as the
# Windows build, with clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage, as static libraries; their prefix is cached under
# ${XDG_CACHE_HOME:-~/.cache}/datecolor like the Windows build's. Prints the
# prefix as its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
jobs=$(nproc)

say() { echo "build-fuzz-deps: $*" >&2; }
die() {
  echo "build-fuzz-deps: $*" >&2
  exit 1
}
# shellcheck source=scripts/lib/vendor-libs.sh
. scripts/lib/vendor-libs.sh

# The compile and link flags of everything in the fuzzer. Allegro 5.2.8
# packs color channels with a signed shift into the top byte
# (_al_fast_float_to_int(c * 255) << 24, in its pixel macros and elsewhere):
# undefined by the C standard's letter for channels of 128 and up, defined
# by every compiler and by C++20, and met by every frame drawn, whatever the
# font. That one check is left out of Allegro so that the fuzzer can look
# past it; everything else is checked.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
allegro_flags="$flags -fno-sanitize=shift-base -fsanitize-coverage-ignorelist=$here/tests/fuzz/coverage-ignore.txt"

# Builds both libraries for the prefix $1, working in the folder $2 and
# installing under $2/stage$1. Patches kept beside the Windows recipe
# (packaging/windows/patches/LIBRARY-*.patch) are applied as there.
build_deps() {
  local prefix=$1 work=$2
  local stage=$work/stage$prefix
  export DESTDIR=$work/stage CC=clang CXX=clang++
  # Stack traces name the sources as freetype-2.14.3/src/... and so on.
  local map="-ffile-prefix-map=$work/="
  local freetype allegro
  freetype=$(release freetype)
  allegro=$(release allegro)
  tar -C "$work" -xzf "$vendor_dir/$freetype.tar.gz"
  tar -C "$work" -xzf "$vendor_dir/$allegro.tar.gz"
  apply_patches "$work/$freetype" freetype
  apply_patches "$work/$allegro" allegro

  cmake -S "$work/$freetype" -B "$work/freetype-build" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$flags $map" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >"$work/freetype.log" 2>&1
  cmake --build "$work/freetype-build" -j"$jobs" >>"$work/freetype.log" 2>&1
  cmake --install "$work/freetype-build" >>"$work/freetype.log" 2>&1

  cmake -S "$work/$allegro" -B "$work/allegro-build" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$allegro_flags $map" -DCMAKE_CXX_FLAGS="$allegro_flags $map" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DFREETYPE_INCLUDE_DIR_ft2build="$stage/include/freetype2" \
    -DFREETYPE_INCLUDE_DIR_freetype2="$stage/include/freetype2" \
    -DFREETYPE_LIBRARY="$stage/lib/libfreetype.a" \
    -DSHARED=OFF -DWANT_FONT=ON -DWANT_TTF=ON -DWANT_PRIMITIVES=ON -DWANT_MEMFILE=ON \
    -DWANT_IMAGE=ON -DWANT_IMAGE_JPG=OFF -DWANT_IMAGE_PNG=OFF -DWANT_IMAGE_FREEIMAGE=OFF \
    -DWANT_IMAGE_WEBP=OFF -DWANT_NATIVE_IMAGE_LOADER=OFF \
    -DWANT_AUDIO=OFF -DWANT_ACODEC=OFF -DWANT_COLOR=OFF \
    -DWANT_PHYSFS=OFF -DWANT_NATIVE_DIALOG=OFF -DWANT_VIDEO=OFF \
    -DWANT_DOCS=OFF -DWANT_EXAMPLES=OFF -DWANT_DEMO=OFF -DWANT_TESTS=OFF \
    -DWANT_POPUP_EXAMPLES=OFF >"$work/allegro.log" 2>&1
  cmake --build "$work/allegro-build" -j"$jobs" >>"$work/allegro.log" 2>&1
  cmake --install "$work/allegro-build" >>"$work/allegro.log" 2>&1
}

find_tarballs
recipe=$(cat "$sums" tests/fuzz/coverage-ignore.txt packaging/windows/patches/*.patch 2>/dev/null
  declare -f release apply_patches build_deps
  echo "$flags $allegro_flags"
  clang --version | sed -n 1p)
cached_prefix fuzz-deps build_deps <<<"$recipe"
echo "$deps"
