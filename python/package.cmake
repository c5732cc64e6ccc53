# The Python module as a Debian package of its own, python3-tovira, next to
# the programs' package: CPack makes one package per component.
if(NOT TOVIRA_PYTHON_BUILT)
  return()
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified python)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tovira)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one Python version, the one it was compiled for.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${TOVIRA_PYTHON_NEXT_MINOR}), python3-numpy")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "The Python module tovira reads WDC hourly-mean files and QDD tables as the\n\
tovira programs do, and gives the decoded hours, the monthly quiet levels and\n\
the hourly deviations as numpy arrays, and both of tovira's reports as texts,\n\
computed by the same library. Optional: pandas for WdcYear.to_pandas().")
