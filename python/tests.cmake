# The Python module's tests: pytest under Debian's interpreter, with the
# built package first on the path.
# The fuzz corpus's hostile inputs, made as fuzz/run makes them.
add_executable(fuzz_seeds fuzz/seeds.cpp)
target_include_directories(fuzz_seeds PRIVATE tests)
target_link_libraries(fuzz_seeds PRIVATE ZLIB::ZLIB)
# g++ cannot see that the test builders' numbers fit their fields (clang,
# which fuzz/run uses, does not warn).
target_compile_options(fuzz_seeds PRIVATE -Wno-format-truncation -Wno-restrict
                                          -Wno-maybe-uninitialized)

# ImagCDF files of a test's own values, for the readers' tests.
add_executable(imagcdf_fixture python/tests/imagcdf_fixture.cpp)
target_include_directories(imagcdf_fixture PRIVATE tests)
target_link_libraries(imagcdf_fixture PRIVATE ZLIB::ZLIB)

set(python_test_env
    PYTHONPATH=${TOVIRA_PYTHON_PATH}
    PYTHONDONTWRITEBYTECODE=1
    TOVIRA_BIN=$<TARGET_FILE:tovira>
    TOVIRA_CHECK_BIN=$<TARGET_FILE:tovira-check>
    TOVIRA_WDC_BIN=$<TARGET_FILE:tovira-wdc>
    GEN_ARCHIVE_BIN=$<TARGET_FILE:gen_archive>
    FUZZ_SEEDS_BIN=$<TARGET_FILE:fuzz_seeds>
    IMAGCDF_FIXTURE_BIN=$<TARGET_FILE:imagcdf_fixture>
    TOVIRA_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    TOVIRA_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared)
if(TOVIRA_SANITIZE)
  # The interpreter is not built with AddressSanitizer: its runtime must be
  # loaded first, and the C++ runtime with it, or the sanitizer cannot find
  # the real __cxa_throw when the module throws. Python's own allocations at
  # exit are not leaks to report.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND python_test_env LD_PRELOAD=${asan_runtime}:${cxx_runtime} TOVIRA_SANITIZE=1
       ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1)
endif()
add_test(NAME Python.Module
         COMMAND ${TOVIRA_PYTHON_EXECUTABLE} -m pytest -q -rs -p no:cacheprovider
                 --ignore=${CMAKE_SOURCE_DIR}/python/tests/test_install.py
                 ${CMAKE_SOURCE_DIR}/python/tests)
set_tests_properties(Python.Module PROPERTIES ENVIRONMENT "${python_test_env}" TIMEOUT 600)
# pip and build compile the module on their own: a test of its own, so that
# it runs beside the others.
add_test(NAME Python.Install
         COMMAND ${TOVIRA_PYTHON_EXECUTABLE} -m pytest -q -rs -p no:cacheprovider
                 ${CMAKE_SOURCE_DIR}/python/tests/test_install.py)
set_tests_properties(Python.Install PROPERTIES ENVIRONMENT "${python_test_env}" TIMEOUT 900)
add_dependencies(_core tovira tovira-wdc gen_archive fuzz_seeds imagcdf_fixture)
