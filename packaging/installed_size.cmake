# Run by CPack once it has written its packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's Installed-Size adds up what stat() says of each packaged path, so
# every directory counts its file system block (4 KiB on ext4, other sizes
# elsewhere) and a link counts whatever it reaches in the staging tree. This
# recounts each Debian package as dpkg-gencontrol does -- files and links by
# their own size rounded up to whole KiB, every other entry as 1 KiB -- and
# rebuilds it with dpkg-deb, so the figure covers only the package's own
# entries and does not depend on the file system it was built on.
#
# The rebuilt package is the same bytes from the same sources, wherever the
# tree and the build folder are: every entry, its control files included,
# carries the sources' time (SOURCE_DATE_EPOCH if set, else the time of the
# commit being built, else the newest source file's time outside git) and
# fixed permissions, and dpkg-deb writes the entries in sorted order and
# takes that time for the archive itself.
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

# Sets out to the time every packed entry carries, in seconds since 1970.
function(source_date_epoch out)
  set(source_dir "${CPACK_DATECOLOR_SOURCE_DIR}")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${source_dir}" rev-parse --show-toplevel
      RESULT_VARIABLE status OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${source_dir}" real_source_dir)
    if(status EQUAL 0 AND top STREQUAL real_source_dir)
      execute_process(COMMAND "${GIT}" -C "${source_dir}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      set(${out} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(GLOB_RECURSE sources "${source_dir}/cmake/*" "${source_dir}/packaging/*"
    "${source_dir}/src/*" "${source_dir}/tools/*")
  set(newest 0)
  foreach(source IN LISTS sources ITEMS "${source_dir}/CMakeLists.txt" "${source_dir}/LICENSE")
    file(TIMESTAMP "${source}" time "%s" UTC)
    if(time GREATER newest)
      set(newest ${time})
    endif()
  endforeach()
  set(${out} ${newest} PARENT_SCOPE)
endfunction()

source_date_epoch(epoch)
find_program(CHMOD chmod REQUIRED)
find_program(FIND find REQUIRED)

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

  foreach(step "${CHMOD};-R;u=rwX,go=rX;${work}/tree"
      "${FIND};${work}/tree;-exec;touch;-h;-d;@${epoch};{};+")
    execute_process(COMMAND ${step}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      give_up("cannot set the times and permissions in" "${package}" "${output}")
    endif()
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
    "${DPKG_DEB}" --root-owner-group --build "${work}/tree" "${package}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    give_up("cannot rebuild" "${package}" "${output}")
  endif()
  file(REMOVE_RECURSE "${work}")
  message(STATUS "Installed-Size of ${package}: ${size} KiB; entries dated ${epoch}")
endforeach()
cmake_policy(POP)
