# What is installed, and how `cpack -G DEB` makes Debian packages of it.
#
# Debian's checker (lintian, run by scripts/package) wants in every package
# /usr/share/doc/PACKAGE/copyright in the machine-readable form and the
# package's changelog there, manual pages and the changelog compressed with
# `gzip -9n` (no name and no time stamp, so every build gives the same bytes),
# and binaries stripped as dh_strip strips them.
#
# Each package is a CPack component. A second one is an install(... COMPONENT
# NAME) rule per file, tovira_debian_files(NAME PACKAGE), its name in
# CPACK_COMPONENTS_ALL and its CPACK_DEBIAN_<NAME>_* fields.

include(GNUInstallDirs)
find_program(TOVIRA_GZIP gzip REQUIRED)

set(TOVIRA_MAINTAINER "tovira developers"
    CACHE STRING "The packages' Maintainer field, best as NAME <ADDRESS>")

# Files made at build time for the packages; the target package_files makes them.
set(tovira_package_files "")

# tovira_gzip(SOURCE OUTPUT): OUTPUT, in the build folder, is SOURCE compressed.
macro(tovira_gzip source output)
  get_filename_component(tovira_gzip_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${tovira_gzip_dir})
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2.part\" && mv \"$2.part\" \"$2\""
            ${TOVIRA_GZIP} ${source} ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND tovira_package_files ${output})
endmacro()

# The copyright file, made from LICENSE so that the license text has one copy:
# its "Copyright (c) ..." line gives the Copyright field and the text after it
# the Expat (MIT) license, each line indented by one space, a blank one " .".
function(tovira_copyright_file output)
  set(license ${CMAKE_SOURCE_DIR}/LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
  file(READ ${license} text)
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the license text")
  endif()
  set(holders ${CMAKE_MATCH_1})
  string(REPLACE "\n" "\n " terms " ${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holders}
License: Expat
${terms}
")
endfunction()

set(tovira_copyright ${CMAKE_BINARY_DIR}/package/copyright)
tovira_copyright_file(${tovira_copyright})
# A native package (no Debian revision in its version) names its Debian
# changelog changelog.gz.
set(tovira_changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
tovira_gzip(${CMAKE_SOURCE_DIR}/debian/changelog ${tovira_changelog})

# tovira_debian_files(COMPONENT PACKAGE): what Debian wants in COMPONENT's
# package PACKAGE besides its own files: the copyright file and the changelog
# in /usr/share/doc/PACKAGE, and lintian's overrides of findings that do not
# apply, debian/PACKAGE.lintian-overrides, where there is one.
function(tovira_debian_files component package)
  install(FILES ${tovira_copyright} ${tovira_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  set(overrides ${CMAKE_SOURCE_DIR}/debian/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} RENAME ${package}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
  endif()
endfunction()

# Each program with its manual page. When installing stripped (as CPack does),
# the sections a program does not need to run go too, as dh_strip does it.
foreach(program ${TOVIRA_PROGRAMS})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tovira)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT tovira)
  tovira_gzip(${CMAKE_SOURCE_DIR}/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tovira)
endforeach()
tovira_debian_files(tovira tovira)
# scripts/package reads which programs it tries from the build's cache.
set(TOVIRA_PACKAGE_PROGRAMS "${TOVIRA_PROGRAMS}" CACHE INTERNAL "The programs of the package tovira")

add_custom_target(package_files ALL DEPENDS ${tovira_package_files})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tovira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TOVIRA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOVIRA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_TOVIRA_PACKAGE_NAME tovira)
set(CPACK_DEBIAN_TOVIRA_PACKAGE_SECTION science)
set(CPACK_COMPONENT_TOVIRA_DESCRIPTION
    "quiet-day levels and hourly deviations of geomagnetic observatory data")
set(CPACK_DEBIAN_TOVIRA_DESCRIPTION
    "quiet-day levels and hourly deviations of geomagnetic observatory data\n\
tovira reads a folder of WDC hourly-mean files (one observatory-year per\n\
file) and a QDD file of the international quiet and disturbed days, and\n\
writes per file the monthly Q-day, D-day and all-day averages and the daily\n\
hourly deviations from the quiet level. tovira-check lists every problem of\n\
an archive in one pass, tovira-qdd makes the QDD file from the lists that\n\
GFZ Potsdam publishes, tovira-plot draws each year as a web page, and\n\
tovira-wdc makes the WDC files from IAGA-2002 minute, second and hourly data,\n\
INTERMAGNET's IAF month files and its ImagCDF files.")
include(python/package.cmake)
include(CPack)
