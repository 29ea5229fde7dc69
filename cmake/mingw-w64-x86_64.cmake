# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (win32 threads).
# DATECOLOR_WIN64_DEPS names the prefix holding the static FreeType and
# Allegro built for it; libraries and headers are looked for there and in
# the compiler's own tree only, never in the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-win32)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-win32)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DATECOLOR_WIN64_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${DATECOLOR_WIN64_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross-built libraries' .pc files, and takes
# their prefix from where they are now rather than where they were
# installed, so a copied or moved library cache still works.
if(DATECOLOR_WIN64_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${DATECOLOR_WIN64_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --define-prefix)
endif()
