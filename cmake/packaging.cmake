# Install rules (the program, its manual page, the README) and the Debian package made by
# CPack: `cmake --install build --prefix DIR`, `cd build && cpack` (the Makefile wraps both).
include(GNUInstallDirs)

# The version the program prints (src/shell/usage.h) must be the project's; a change to that
# header configures again, so the check runs again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/usage.h)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/shell/usage.h VEXA_USAGE_VERSION_LINE REGEX "kPackageVersion = \"")
string(REGEX MATCH "\"([^\"]*)\"" VEXA_USAGE_VERSION_QUOTED "${VEXA_USAGE_VERSION_LINE}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/shell/usage.h says version '${CMAKE_MATCH_1}', the project is ${PROJECT_VERSION}")
endif()

# The manual page and the package's changelog are installed compressed, as Debian wants them;
# gzip -n keeps the bytes the same from one build to the next. Without gzip they are installed
# as they are.
find_program(VEXA_GZIP gzip)
set(VEXA_COMPRESSED_FILES)
function(vexa_compressed source name result)
  if(NOT VEXA_GZIP)
    set(${result} ${source} PARENT_SCOPE)
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${VEXA_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(VEXA_COMPRESSED_FILES ${VEXA_COMPRESSED_FILES} ${copy}.gz PARENT_SCOPE)
  set(${result} ${copy}.gz PARENT_SCOPE)
endfunction()
vexa_compressed(${CMAKE_SOURCE_DIR}/man/vexa.1 vexa.1 VEXA_MANUAL_PAGE)
vexa_compressed(${CMAKE_SOURCE_DIR}/docs/changelog changelog VEXA_CHANGELOG)
if(VEXA_COMPRESSED_FILES)
  add_custom_target(vexa_compressed_files ALL DEPENDS ${VEXA_COMPRESSED_FILES})
endif()

install(TARGETS vexa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VEXA_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${VEXA_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode disk cataloguer")
set(CPACK_PACKAGE_DESCRIPTION
    "Vexa keeps one catalogue of the files on many disks (volumes): their\n"
    "labels and free space, every file's name, size, date and directory, and\n"
    "a comment on any entry. It catalogues USB sticks, optical discs and\n"
    "directories, sorts, searches and browses the catalogue full screen, and\n"
    "lists it on the screen, a printer or a text file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(VEXA_PACKAGE_CONTACT "Vexa developers <vexa@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VEXA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the program is linked with (ncurses and the C and C++
# runtimes); dpkg-shlibdeps (package dpkg-dev) works it out with the right versions.
find_program(VEXA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VEXA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
endif()
include(CPack)
