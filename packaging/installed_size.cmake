# Run by CPack once it has written its packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's Installed-Size adds up what stat() says of each packaged path, so
# every directory counts its file system block (4 KiB on ext4, other sizes
# elsewhere) and a link counts whatever it reaches in the staging tree. This
# recounts each Debian package as dpkg-gencontrol does -- files and links by
# their own size rounded up to whole KiB, every other entry as 1 KiB -- and
# rebuilds it with dpkg-deb, so the figure covers only the package's own
# entries and does not depend on the file system it was built on.
cmake_policy(PUSH)
cmake_policy(SET CMP0009 NEW) # list links to directories, never descend into them
find_program(DPKG_DEB dpkg-deb REQUIRED)

# Fails the packaging step, saying what went wrong with which package.
function(give_up what package output)
  message(FATAL_ERROR "${what} ${package}: ${output}")
endfunction()

# Sets out to the dpkg-gencontrol count, in KiB, of the unpacked package
# under root, leaving out its control files in DEBIAN/.
function(count_installed_size root out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
  set(total 1) # the tree's top directory
  foreach(relative IN LISTS entries)
    set(entry "${root}/${relative}")
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${entry}")
      math(EXPR total "${total} + 1")
      continue()
    else()
      file(SIZE "${entry}" bytes)
    endif()
    math(EXPR total "${total} + (${bytes} + 1023) / 1024")
  endforeach()
  set(${out} ${total} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${package}.resize")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${work}/tree"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    give_up("cannot unpack" "${package}" "${output}")
  endif()

  count_installed_size("${work}/tree" size)

  set(control_file "${work}/tree/DEBIAN/control")
  file(READ "${control_file}" control)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+" "\\1Installed-Size: ${size}" control
    "${control}")
  file(WRITE "${control_file}" "${control}")

  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group --build "${work}/tree" "${package}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    give_up("cannot rebuild" "${package}" "${output}")
  endif()
  file(REMOVE_RECURSE "${work}")
  message(STATUS "Installed-Size of ${package}: ${size} KiB")
endforeach()
cmake_policy(POP)
