# What the release packages hold and how they are named: the Windows zips (from the
# windows and windows-x86 presets), and the Linux tar.gz and .deb (from the release preset).
# Included from the top-level CMakeLists.txt; packaging/release.sh makes them all.
include(GNUInstallDirs)

set(QJBMP_MAINTAINER "qjbmp developers <qjbmp@example.org>" CACHE STRING
  "The maintainer named in the Debian package: a name and an e-mail address")

set(CPACK_PACKAGE_NAME qjbmp)
set(CPACK_PACKAGE_VENDOR qjbmp)
set(CPACK_PACKAGE_CONTACT "${QJBMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack and pack the bitmaps of a QJbmp.dat data file")
set(CPACK_PACKAGE_DESCRIPTION "qjbmp-unpack turns every record of the text data file QJbmp.dat
(a record number and 492 hexadecimal digits) into its own 246-byte bitmap
file in the folder qjimg; qjbmp-pack makes the data file from the bitmaps
again, byte for byte.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

if(WIN32)
  # The exes and a README.txt with Windows line ends, side by side at the top of the zip.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(qjbmpWindowsArch x64)
  else()
    set(qjbmpWindowsArch x86)
  endif()
  configure_file(packaging/README.txt.in "${CMAKE_CURRENT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS ${qjbmpPrograms} RUNTIME DESTINATION .)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "qjbmp-${PROJECT_VERSION}-windows-${qjbmpWindowsArch}")
else()
  install(TARGETS ${qjbmpPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Man pages go compressed, as Debian's policy and man itself expect.
  set(manPages)
  foreach(program IN LISTS qjbmpPrograms)
    set(page "${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz")
    add_custom_command(OUTPUT "${page}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
      COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/man/${program}.1" > "${page}"
      DEPENDS "${PROJECT_SOURCE_DIR}/man/${program}.1" VERBATIM)
    list(APPEND manPages "${page}")
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${manPages})
  install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME "qjbmp-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the binaries, by dpkg-shlibdeps
endif()

include(CPack)
