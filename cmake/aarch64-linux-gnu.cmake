# Cross-compiling for 64-bit ARM Linux (Debian's arm64) with Debian's cross
# toolchain, against the arm64 libraries installed beside the machine's own
# (multiarch): their headers are shared under /usr/include, their libraries
# and .pc files live under /usr/lib/aarch64-linux-gnu. Programs that run
# during the build are the build machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(cross_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${cross_triplet})

# pkg-config reads only the arm64 libraries' .pc files and the shared ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${cross_triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
