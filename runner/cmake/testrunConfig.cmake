# The installed package: the target testrun::testrun and testrun_discover_tests.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/testrunTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/testrun_discover_tests.cmake)
