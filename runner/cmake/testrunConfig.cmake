# The installed package: the targets testrun::testrun and testrun::main and
# testrun_discover_tests.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/testrunTargets.cmake)
# Macro-registered tests are placed relative to the consuming project's source folder.
include(${CMAKE_CURRENT_LIST_DIR}/testrun_source_prefix.cmake)
testrun_source_prefix_options(testrun_prefix_options)
set_property(TARGET testrun::testrun APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             "${testrun_prefix_options}")
include(${CMAKE_CURRENT_LIST_DIR}/testrun_discover_tests.cmake)
