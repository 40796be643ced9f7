# Configures, builds and runs one project of examples/ in a fresh folder, as a consumer of
# the runner would, and checks the suite's report and the CTest tests its discovery wrote.
# Usage: cmake -DEXAMPLE=<name> -DSOURCE_DIR=<repository> -DWORK_DIR=<folder>
#              -DGENERATOR=<generator> -DCXX_COMPILER=<compiler> [-DINSTALL_FROM=<build>]
#              -P check_example.cmake
# With INSTALL_FROM, the runner of that build is first installed into WORK_DIR/prefix,
# where the example finds it.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(step_out "${out}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: expected\n---\n${expected}---\nbut got\n---\n${actual}---")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(configure_args -S ${SOURCE_DIR}/examples/${EXAMPLE} -B ${build} -G ${GENERATOR}
                   -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DTESTRUN_SOURCE_DIR=${SOURCE_DIR})
if(INSTALL_FROM)
  run_step("installing the runner" ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix
           ${WORK_DIR}/prefix)
  list(APPEND configure_args -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
  # Only the public headers are installed, in a folder of their own.
  file(GLOB_RECURSE headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*)
  list(SORT headers)
  string(REPLACE ";" "\n" headers "${headers}")
  string(CONCAT public_headers
               "testrun/runner/authoring/approx.hpp\n"
               "testrun/runner/authoring/check.hpp\n"
               "testrun/runner/authoring/check_context.hpp\n"
               "testrun/runner/authoring/check_macros.hpp\n"
               "testrun/runner/authoring/check_that.hpp\n"
               "testrun/runner/authoring/dies.hpp\n"
               "testrun/runner/authoring/main_settings.hpp\n"
               "testrun/runner/authoring/matchers.hpp\n"
               "testrun/runner/authoring/registration.hpp\n"
               "testrun/runner/authoring/section_scope.hpp\n"
               "testrun/runner/authoring/test_option.hpp\n"
               "testrun/runner/authoring/test_registry.hpp\n"
               "testrun/runner/authoring/value_printer.hpp\n"
               "testrun/runner/core/conventions.hpp\n"
               "testrun/runner/core/duration.hpp\n"
               "testrun/runner/core/environment.hpp\n"
               "testrun/runner/core/exit_status.hpp\n"
               "testrun/runner/core/expected.hpp\n"
               "testrun/runner/core/settings_snapshot.hpp\n"
               "testrun/runner/core/test_descriptor.hpp\n"
               "testrun/runner/core/time_limits.hpp\n"
               "testrun/runner/entry/run_suite.hpp\n"
               "testrun/runner/execution/abort.hpp\n"
               "testrun/runner/execution/bencher.hpp\n"
               "testrun/runner/execution/capture.hpp\n"
               "testrun/runner/execution/run_settings.hpp\n"
               "testrun/runner/execution/thread_helper.hpp\n"
               "testrun/runner/testrun.hpp\n")
  expect_equal("installed headers" "${headers}\n" "${public_headers}")
else()
  # The example builds the runner from source; a unity build keeps that short.
  list(APPEND configure_args -DCMAKE_UNITY_BUILD=ON)
endif()
run_step("configuring examples/${EXAMPLE}" ${CMAKE_COMMAND} ${configure_args})
run_step("building examples/${EXAMPLE}" ${CMAKE_COMMAND} --build ${build})

# The repository brings only the runner: nothing of its own suite's requirements.
file(STRINGS ${build}/CMakeCache.txt foreign REGEX "^(GTest|nlohmann_json)_DIR:")
expect_equal("foreign packages in the cache" "${foreign}" "")

# The report is compared whole: one thread, and none of the settings that change it.
foreach(setting IN ITEMS NO_COLOR TEST_TOTAL_SHARDS TEST_SHARD_INDEX TESTRUN_TOTAL_SHARDS
                         TESTRUN_SHARD_INDEX TESTRUN_NOCAPTURE TESTRUN_EXPERIMENTAL)
  unset(ENV{${setting}})
endforeach()
set(ENV{TESTRUN_THREADS} 1)
execute_process(COMMAND ${build}/example_suite RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REGEX REPLACE "finished in [0-9.]+s" "finished in #s" out "${out}")
if(EXAMPLE STREQUAL "find_package")
  # Its third file shows the later forms.
  string(CONCAT report
               "status 0, standard error ''\n"
               "\nrunning 12 tests\n"
               "test checks_on_a_helper_thread ... ok\n"
               "test forms::approx ... ok\n"
               "test forms::dies ... ok\n"
               "test forms::sections ... ok\n"
               "test forms::skipped ... ignored, decided while the test runs\n"
               "test forms::tagged ... ok\n"
               "test forms::throws_with ... ok\n"
               "test forms::zero_is_default::double ... ok\n"
               "test forms::zero_is_default::int ... ok\n"
               "test forms::zero_is_default::long ... ok\n"
               "test ignored_until_fixed ... ignored\n"
               "test sum_adds ... ok\n"
               "\ntest result: ok. 10 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out; "
               "finished in #s\n\n")
  set(ctest_enabled 11)
else()
  string(CONCAT report
               "status 0, standard error ''\n"
               "\nrunning 3 tests\n"
               "test checks_on_a_helper_thread ... ok\n"
               "test ignored_until_fixed ... ignored\n"
               "test sum_adds ... ok\n"
               "\ntest result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
               "finished in #s\n\n")
  set(ctest_enabled 2)
endif()
expect_equal("the suite's report" "status ${status}, standard error '${err}'\n${out}"
             "${report}")

# Macro-registered tests are placed relative to the example's own folder.
set(ENV{TESTRUN_EXPERIMENTAL} 1)
execute_process(COMMAND ${build}/example_suite --list -Zunstable-options --format json
                OUTPUT_VARIABLE listing RESULTS_VARIABLE status)
unset(ENV{TESTRUN_EXPERIMENTAL})
string(REGEX MATCH "\"name\": \"sum_adds\"[^}]*\"source_path\": \"[^\"]*\"" sum_adds
             "${listing}")
expect_equal("the position of sum_adds" "${sum_adds}"
             "\"name\": \"sum_adds\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"example_suite.cpp\"")

# One CTest test per test of the suite, the ignored one disabled.
run_step("running ctest" ${CMAKE_COMMAND} -E chdir ${build} ${CMAKE_CTEST_COMMAND}
         --output-on-failure)
string(REGEX MATCH "[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+" summary
             "${step_out}")
expect_equal("ctest's summary" "${summary}"
             "100% tests passed, 0 tests failed out of ${ctest_enabled}")
string(REGEX MATCHALL "Test +#[0-9]+: [^ ]+ [.]+[^\n]*(Passed|Disabled|Skipped)" results
             "${step_out}")
list(LENGTH results count)
math(EXPR ctest_all "${ctest_enabled} + 1")
expect_equal("ctest's results" "${count}" "${ctest_all}")
if(NOT step_out MATCHES "ignored_until_fixed [.]+\\*+Not Run \\(Disabled\\)")
  message(FATAL_ERROR "the ignored test is not disabled:\n${step_out}")
endif()
if(EXAMPLE STREQUAL "find_package")
  # A skip decided while the test runs shows as CTest's Skipped, not as Passed.
  if(NOT step_out MATCHES "example[.]forms::skipped [.]+[*]+Skipped")
    message(FATAL_ERROR "the skip decided at run time is not Skipped:\n${step_out}")
  endif()
  string(REGEX MATCHALL "Skipped" skipped "${step_out}")
  list(LENGTH skipped skipped_count)
  # Its result line and the closing list of tests that did not run.
  expect_equal("the tests CTest skipped" "${skipped_count}" "2")
  # Each tag is a label: -L selects exactly the tagged test.
  foreach(label IN ITEMS math fast)
    run_step("running ctest -L ${label}" ${CMAKE_COMMAND} -E chdir ${build} ${CMAKE_CTEST_COMMAND}
             -L ${label})
    string(REGEX MATCHALL "Test +#[0-9]+: [^ ]+" selected "${step_out}")
    expect_equal("the tests labelled ${label}" "${selected}" "Test #6: example.forms::tagged")
  endforeach()
endif()
message(STATUS "examples/${EXAMPLE}: built and ran")
