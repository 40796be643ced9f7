# Installs the runner as the CMake package `testrun`: the static library, the public
# headers under include/testrun/runner/..., the exported targets testrun::testrun and
# testrun::main, the
# version file and testrun_discover_tests.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/public_headers.cmake)

set(TESTRUN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/testrun)

install(TARGETS testrun testrun_main EXPORT testrunTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header IN LISTS TESTRUN_PUBLIC_HEADERS)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/testrun/runner/${folder})
endforeach()
install(EXPORT testrunTargets NAMESPACE testrun:: DESTINATION ${TESTRUN_PACKAGE_DIR})

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/testrunConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/testrunConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/testrunConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/testrun_discover_tests.cmake
              ${CMAKE_CURRENT_LIST_DIR}/testrun_add_tests.cmake
              ${CMAKE_CURRENT_LIST_DIR}/testrun_source_prefix.cmake
        DESTINATION ${TESTRUN_PACKAGE_DIR})
