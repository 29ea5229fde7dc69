# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). dpkg-shlibdeps
# looks for the program's libraries among those of DEB_HOST_ARCH, which is
# the machine's own unless set: a cross-built program's are another
# architecture's.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
