# Install rules (the program, its manual page, the README, the copyright file, the menu entry)
# and the Debian package made by CPack: `cmake --install build --prefix DIR`, `cd build && cpack`.
include(GNUInstallDirs)

# The version and the copyright line the program prints (src/shell/usage.h) must be the
# project's and the licence's; a change to either file configures again, so the checks run again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/usage.h
             ${CMAKE_SOURCE_DIR}/LICENSE)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/shell/usage.h VEXA_USAGE_VERSION_LINE REGEX "kPackageVersion = \"")
string(REGEX MATCH "\"([^\"]*)\"" VEXA_USAGE_VERSION_QUOTED "${VEXA_USAGE_VERSION_LINE}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/shell/usage.h says version '${CMAKE_MATCH_1}', the project is ${PROJECT_VERSION}")
endif()
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VEXA_LICENSE_TEXT)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]*)" VEXA_LICENSE_COPYRIGHT "${VEXA_LICENSE_TEXT}")
set(VEXA_COPYRIGHT "${CMAKE_MATCH_1}")
file(STRINGS ${CMAKE_SOURCE_DIR}/src/shell/usage.h VEXA_USAGE_COPYRIGHT_LINE REGEX "kCopyright = \"")
string(REGEX MATCH "\"([^\"]*)\"" VEXA_USAGE_COPYRIGHT_QUOTED "${VEXA_USAGE_COPYRIGHT_LINE}")
if(VEXA_COPYRIGHT STREQUAL "" OR NOT CMAKE_MATCH_1 STREQUAL VEXA_COPYRIGHT)
  message(FATAL_ERROR "src/shell/usage.h says copyright '${CMAKE_MATCH_1}', LICENSE says '${VEXA_COPYRIGHT}'")
endif()

# The maintainer of the package, in its control file and its changelog. By default the builder's
# git identity when it is an address Debian takes (a name, a mail host with a dot, not root),
# else an address that says plainly that the package was built locally.
function(vexa_default_contact result)
  set(contact "Vexa local build <vexa@local-build.invalid>")
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(name MATCHES "^[^<>@,\"]+$" AND NOT name STREQUAL "root" AND email MATCHES "^[^<>@ ,]+@[^<>@ ,.]+(\\.[^<>@ ,.]+)+$"
       AND NOT email MATCHES "^root@" AND NOT email MATCHES "[.@]localhost$")
      set(contact "${name} <${email}>")
    endif()
  endif()
  set(${result} "${contact}" PARENT_SCOPE)
endfunction()
if(NOT DEFINED CACHE{VEXA_PACKAGE_CONTACT})
  vexa_default_contact(VEXA_DEFAULT_CONTACT)
endif()
set(VEXA_PACKAGE_CONTACT "${VEXA_DEFAULT_CONTACT}" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\" (default: git config user.name and user.email)")

# The changelog with the maintainer in its trailer line.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.txt @ONLY)

# The copyright file in Debian's machine-readable format, made from LICENSE (holder, year and
# text stay in that one file). The MIT licence's text is the one Debian names Expat.
string(FIND "${VEXA_LICENSE_TEXT}" "Permission is hereby granted" VEXA_LICENSE_START)
string(SUBSTRING "${VEXA_LICENSE_TEXT}" ${VEXA_LICENSE_START} -1 VEXA_LICENSE_BODY)
string(STRIP "${VEXA_LICENSE_BODY}" VEXA_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" VEXA_LICENSE_BODY "${VEXA_LICENSE_BODY}")
string(REPLACE "\n" "\n " VEXA_LICENSE_BODY "${VEXA_LICENSE_BODY}")
string(CONCAT VEXA_COPYRIGHT_FILE
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vexa\n"
     "\n"
     "Files: *\n"
     "Copyright: ${VEXA_COPYRIGHT}\n"
     "License: Expat\n"
     " ${VEXA_LICENSE_BODY}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright CONTENT "${VEXA_COPYRIGHT_FILE}" @ONLY)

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
vexa_compressed(${CMAKE_BINARY_DIR}/packaging/changelog.txt changelog VEXA_CHANGELOG)
if(VEXA_COMPRESSED_FILES)
  add_custom_target(vexa_compressed_files ALL DEPENDS ${VEXA_COMPRESSED_FILES})
endif()

install(TARGETS vexa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, and the package) also drops the sections a
# program does not need at run time, as Debian's own packages do.
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vexa\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()
install(FILES ${VEXA_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${VEXA_CHANGELOG} ${CMAKE_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vexa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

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
set(CPACK_PACKAGE_CONTACT "${VEXA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the program is linked with (ncurses and the C runtime; the C++
# runtime is linked in); dpkg-shlibdeps (package dpkg-dev) works it out with the right versions.
find_program(VEXA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VEXA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6")
endif()
include(CPack)
