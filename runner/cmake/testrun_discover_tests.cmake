# testrun_discover_tests(<target>
#                        [TEST_PREFIX <prefix>]
#                        [ENABLE_IGNORED]
#                        [EXTRA_ARGS <arg>...]
#                        [WORKING_DIRECTORY <dir>]
#                        [PROPERTIES <name> <value>...]
#                        [DISCOVERY_TIMEOUT <seconds>])
#
# Registers every test of a suite executable as a CTest test of its own. After each build
# of <target> its listing is read (`--list -q`, and `--list -q --ignored` for the ignored
# ones) and one test per listed name is written: `<target> [EXTRA_ARGS] --exact <name>`,
# with `--ignored` added for an ignored one, which is also marked DISABLED so that CTest
# shows it as not run, unless ENABLE_IGNORED is given. The kind word of the listing
# ("test" or "benchmark") becomes a label, besides any LABELS given in PROPERTIES.
# PROPERTIES may hold generator expressions (for example an ENVIRONMENT entry with
# $<TARGET_FILE:...>). Until <target> is built, CTest shows one failing test
# <target>_NOT_BUILT.
function(testrun_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ENABLE_IGNORED"
                        "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "EXTRA_ARGS;PROPERTIES")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "testrun_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 10)
  endif()

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_testrun)
  if(multi_config)
    set(tests_file ${base}_tests-$<CONFIG>.cmake)
    set(ctest_tests_file ${base}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake)
  else()
    set(tests_file ${base}_tests.cmake)
    set(ctest_tests_file ${tests_file})
  endif()
  set(parameters_file ${base}_parameters-$<CONFIG>.cmake)

  # Everything the listing step needs, in a file written at generation time: generator
  # expressions are resolved and list values keep their separators.
  set(parameters "")
  foreach(name IN ITEMS TEST_PREFIX ENABLE_IGNORED WORKING_DIRECTORY DISCOVERY_TIMEOUT EXTRA_ARGS
                       PROPERTIES)
    string(APPEND parameters "set(TESTRUN_${name} [==[${arg_${name}}]==])\n")
  endforeach()
  string(APPEND parameters
         "set(TESTRUN_TARGET [==[${target}]==])\n"
         "set(TESTRUN_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
         "set(TESTRUN_LAUNCHER [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])\n"
         "set(TESTRUN_TESTS_FILE [==[${tests_file}]==])\n")
  file(GENERATE OUTPUT ${parameters_file} CONTENT "${parameters}")

  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TESTRUN_PARAMETERS=${parameters_file} -P
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/testrun_add_tests.cmake
    VERBATIM)

  set(include_file ${base}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${ctest_tests_file}\")\n"
       "  include(\"${ctest_tests_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
