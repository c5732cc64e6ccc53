# The Python module as a Debian package of its own, python3-tovira, next to
# the programs' package: the component python, kept out of a plain
# `cmake --install` (EXCLUDE_FROM_ALL), which installs the programs alone.
if(NOT TOVIRA_PYTHON_BUILT)
  return()
endif()
install(FILES ${tovira_copyright} ${tovira_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-tovira COMPONENT python
        EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/debian/python3-tovira.lintian-overrides RENAME python3-tovira
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT python
        EXCLUDE_FROM_ALL)
# Stripped as dh_strip strips, when installing stripped (as CPack does).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB module \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOVIRA_PYTHON_DIR}/_core*.so\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \${module} COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT python EXCLUDE_FROM_ALL)
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tovira)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one Python version, the one it was compiled for.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${TOVIRA_PYTHON_NEXT_MINOR}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-xarray")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module of tovira: WDC year files, quiet levels and deviations")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python module of tovira: WDC year files, quiet levels and deviations\n\
The Python module tovira reads WDC hourly-mean files and QDD tables as the\n\
tovira programs do, and gives the decoded hours, the monthly quiet levels and\n\
the hourly deviations as numpy arrays, and both of tovira's reports as texts,\n\
computed by the same library, with type stubs. Optional: pandas for\n\
to_pandas(), xarray for to_xarray().")
