#!/usr/bin/env bash
# Cross-builds datecolor for 64-bit Windows on Debian and packs it in dist/:
# a portable zip and an NSIS installer.
#
# FreeType and Allegro are built from their release tarballs, taken from
# ../shared/vendor (or $DATECOLOR_VENDOR_DIR) or the cache, or made from
# their upstream release tags (scripts/lib/vendor-libs.sh), and checked
# first against the checksums this project keeps in
# packaging/windows/vendor.sha256. The static libraries are
# cached under ${XDG_CACHE_HOME:-~/.cache}/datecolor, keyed by those
# checksums, the recipe and the compiler, so a second run reuses them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build_dir=${DATECOLOR_WIN64_BUILD:-$here/build-win64}
jobs=$(nproc)

say() { echo "build-windows: $*"; }
die() {
  echo "build-windows: $*" >&2
  exit 1
}
# shellcheck source=scripts/lib/vendor-libs.sh
. scripts/lib/vendor-libs.sh

# The host's packages: the cross compiler, NSIS, zip and what the tests use.
scripts/install-deps.sh packages-run.txt packages-test.txt

# Builds static FreeType and Allegro (core, image with no formats, font, TTF,
# primitives) for Windows for the prefix $1, working in the folder $2 and
# installing under $2/stage$1. The objects name the work folder /build and
# the prefix /deps, so no byte of them depends on where the cache lives.
build_deps() {
  local prefix=$1 work=$2
  local stage=$work/stage$prefix
  export DESTDIR=$work/stage
  local toolchain=$here/cmake/mingw-w64-x86_64.cmake
  local freetype allegro
  freetype=$(release freetype)
  allegro=$(release allegro)
  # The work folder's name begins with the prefix's, hence the slashes.
  local map="-ffile-prefix-map=$work/=/build/ -ffile-prefix-map=$stage/=/deps/ -ffile-prefix-map=$prefix/=/deps/"
  tar -C "$work" -xzf "$vendor_dir/$freetype.tar.gz"
  tar -C "$work" -xzf "$vendor_dir/$allegro.tar.gz"
  apply_patches "$work/$freetype" freetype
  apply_patches "$work/$allegro" allegro

  # FreeType keeps its own gzip reader; nothing else is linked in.
  cmake -S "$work/$freetype" -B "$work/freetype-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$map" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >"$work/freetype.log" 2>&1
  cmake --build "$work/freetype-build" -j"$jobs" >>"$work/freetype.log" 2>&1
  cmake --install "$work/freetype-build" >>"$work/freetype.log" 2>&1

  # The font addon needs the image addon, which stays on with every format
  # off. Everything else Allegro offers is left out.
  cmake -S "$work/$allegro" -B "$work/allegro-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
    -DDATECOLOR_WIN64_DEPS="$stage" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSHARED=OFF -DWANT_STATIC_RUNTIME=ON -DPREFER_STATIC_DEPS=ON \
    -DWANT_FONT=ON -DWANT_TTF=ON -DWANT_PRIMITIVES=ON -DWANT_IMAGE=ON \
    -DWANT_IMAGE_JPG=OFF -DWANT_IMAGE_PNG=OFF -DWANT_IMAGE_FREEIMAGE=OFF \
    -DWANT_IMAGE_WEBP=OFF -DWANT_NATIVE_IMAGE_LOADER=OFF \
    -DWANT_AUDIO=OFF -DWANT_ACODEC=OFF -DWANT_COLOR=OFF -DWANT_MEMFILE=OFF \
    -DWANT_PHYSFS=OFF -DWANT_NATIVE_DIALOG=OFF -DWANT_VIDEO=OFF \
    -DWANT_DOCS=OFF -DWANT_EXAMPLES=OFF -DWANT_DEMO=OFF -DWANT_TESTS=OFF \
    -DWANT_RELEASE_LOGGING=OFF -DWANT_POPUP_EXAMPLES=OFF >"$work/allegro.log" 2>&1
  cmake --build "$work/allegro-build" -j"$jobs" >>"$work/allegro.log" 2>&1
  cmake --install "$work/allegro-build" >>"$work/allegro.log" 2>&1
}

# Sets deps to the cached prefix for this recipe and compiler.
cached_deps() {
  local recipe
  recipe=$(cat "$sums" "$here/cmake/mingw-w64-x86_64.cmake" packaging/windows/patches/*.patch 2>/dev/null
    declare -f release apply_patches build_deps
    x86_64-w64-mingw32-g++-win32 --version | sed -n 1p)
  cached_prefix win64-deps build_deps <<<"$recipe"
}

# embed_rgba runs on this machine during the cross build.
build_host_tools() {
  cmake -S tools -B "$build_dir/host-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir/host-tools" -j"$jobs" >/dev/null
}

# Cross-builds datecolor.exe against the cached libraries. A build folder
# made against other libraries (a FreeType or Allegro update, another cache)
# is started afresh: CMake keeps what pkg-config found at the first
# configure, and the program would otherwise link the old libraries.
build_program() {
  local libraries=$build_dir/program/libraries.txt built_with=
  [[ ! -f $libraries ]] || built_with=$(<"$libraries")
  if [[ -d $build_dir/program && $built_with != "$deps" ]]; then
    say "starting $build_dir/program afresh for the libraries in $deps"
    rm -rf "$build_dir/program"
  fi
  cmake -S . -B "$build_dir/program" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDATECOLOR_WIN64_DEPS="$deps" \
    -DDATECOLOR_EMBED_RGBA="$build_dir/host-tools/embed_rgba" \
    -DDATECOLOR_VENDOR_DIR="$vendor_dir" >/dev/null
  echo "$deps" >"$libraries"
  cmake --build "$build_dir/program" -j"$jobs"
}

# The time that every packed file carries: $SOURCE_DATE_EPOCH if set, else
# the time of the commit being built, else (a tree outside git, such as an
# unpacked source archive) the newest time among the sources.
source_date_epoch() {
  local top here_physical
  top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null || true)
  here_physical=$(pwd -P)
  if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
  elif [[ $top == "$here_physical" ]]; then
    git -C "$here" log -1 --format=%ct
  else
    find CMakeLists.txt LICENSE cmake packaging src tools -type f -printf '%T@\n' |
      sort -n | tail -n 1 | cut -d. -f1
  fi
}

# Installs the package's folder and packs it as the zip and the installer in
# dist/ (the linker has stripped the program). Every file gets the sources'
# time and fixed permissions, and the zip
# lists them in one order with UTC times and no owners, so the packages
# depend on nothing but the sources.
pack() {
  local name stage epoch
  name=$(cat "$build_dir/program/package_name.txt")
  stage=$build_dir/stage/$name
  epoch=$(source_date_epoch)
  rm -rf "$build_dir/stage" && mkdir -p dist
  cmake --install "$build_dir/program" --prefix "$stage" >/dev/null
  chmod -R u=rwX,go=rX "$stage"
  find "$stage" -exec touch -h -d "@$epoch" {} +
  rm -f "dist/$name.zip" "dist/$name-setup.exe"
  (cd "$build_dir/stage" && find "$name" | LC_ALL=C sort |
    TZ=UTC zip -q -X -@ "$here/dist/$name.zip")
  makensis -V2 -DSTAGE="$stage" -DOUTFILE="$here/dist/$name-setup.exe" \
    "$build_dir/program/installer.nsi" >/dev/null
  say "made dist/$name.zip and dist/$name-setup.exe"
}

find_tarballs
cached_deps
# Nothing built before the packages that builds read last changed is used
# again.
scripts/helpers/fresh-build-folders.sh "$build_dir" >&2
build_host_tools
build_program
pack
