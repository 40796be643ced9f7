# The listing step of testrun_discover_tests, run after each build of a suite:
#   cmake -D TESTRUN_PARAMETERS=<file written by testrun_discover_tests> -P this file
# Lists the suite's tests and writes the CTest file that registers one test per name.
cmake_minimum_required(VERSION 3.25)
include(${TESTRUN_PARAMETERS})

# The listing must show the whole suite: sharding settings of the build's environment
# would cut it down to one shard.
foreach(setting IN ITEMS TEST_TOTAL_SHARDS TEST_SHARD_INDEX TESTRUN_TOTAL_SHARDS
                         TESTRUN_SHARD_INDEX TEST_SHARD_STATUS_FILE)
  unset(ENV{${setting}})
endforeach()

# Runs the listing with `more` arguments (after `--list`); sets `out_var` to the listing's
# text.
function(testrun_listing out_var)
  execute_process(
    COMMAND ${TESTRUN_LAUNCHER} ${TESTRUN_EXECUTABLE} --list ${ARGN}
    WORKING_DIRECTORY ${TESTRUN_WORKING_DIRECTORY}
    TIMEOUT ${TESTRUN_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TESTRUN_EXECUTABLE} --list ${ARGN} failed (${status}):\n"
                        "${output}${error}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# A bracket argument that holds `text` whatever it contains.
function(testrun_quote out_var text)
  set(level "=")
  while(text MATCHES "\\]${level}\\]")
    string(APPEND level "=")
  endwhile()
  set(${out_var} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

# Calls `callback` with each "NAME: KIND" line of the listing held in the variable
# `listing_var`. The text is cut by position, not turned into a list, so that names with
# ';' or brackets stay whole.
macro(testrun_for_each_entry listing_var callback)
  set(rest "${${listing_var}}")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    string(FIND "${line}" ": " colon REVERSE)
    if(colon GREATER 0)
      string(SUBSTRING "${line}" 0 ${colon} entry_name)
      math(EXPR kind_start "${colon} + 2")
      string(SUBSTRING "${line}" ${kind_start} -1 entry_kind)
      cmake_language(CALL ${callback})
    endif()
  endwhile()
endmacro()

testrun_listing(all_listing -q)
testrun_listing(ignored_listing -q --ignored)

# Each test's tags, from the JSON listing (which shows them for suites that have tags):
# "quoted name<TAB>tag;tag" lines. Options gated in a suite of the frame's own conventions
# are let through for the listing.
set(ENV{TESTRUN_EXPERIMENTAL} 1)
testrun_listing(json_listing --format json -Zunstable-options)
set(tagged "")
set(rest "${json_listing}")
while(NOT rest STREQUAL "")
  # Cut by position, as the entries are, so that a ';' or a bracket stays in its line.
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(json_line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} json_line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  string(JSON event ERROR_VARIABLE no_event GET "${json_line}" event)
  string(JSON tag_count ERROR_VARIABLE no_tags LENGTH "${json_line}" tags)
  if(no_event OR no_tags OR NOT event STREQUAL "discovered" OR tag_count EQUAL 0)
    continue()
  endif()
  string(JSON tagged_name GET "${json_line}" name)
  set(tags "")
  math(EXPR last "${tag_count} - 1")
  foreach(i RANGE ${last})
    string(JSON tag GET "${json_line}" tags ${i})
    list(APPEND tags "${tag}")
  endforeach()
  testrun_quote(quoted "${tagged_name}")
  string(APPEND tagged "${quoted}\t${tags}\n")
endwhile()

set(ignored_names "")
macro(testrun_note_ignored)
  testrun_quote(quoted "${entry_name}")
  string(APPEND ignored_names "${quoted}\n")
endmacro()
testrun_for_each_entry(ignored_listing testrun_note_ignored)

set(content "# Written by testrun_discover_tests from the listing of ${TESTRUN_TARGET}.\n")
macro(testrun_write_test)
  testrun_quote(quoted_name "${TESTRUN_TEST_PREFIX}${entry_name}")
  testrun_quote(quoted_filter "${entry_name}")
  set(command "")
  foreach(part IN ITEMS ${TESTRUN_LAUNCHER} ${TESTRUN_EXECUTABLE} ${TESTRUN_EXTRA_ARGS} --exact)
    testrun_quote(quoted "${part}")
    string(APPEND command " ${quoted}")
  endforeach()
  testrun_quote(quoted_entry "${entry_name}")
  string(FIND "${ignored_names}" "${quoted_entry}\n" ignored_at)
  if(NOT ignored_at EQUAL -1)
    string(APPEND command " --ignored")
  endif()
  # A name that looks like an option is still a name after "--".
  if(entry_name MATCHES "^-")
    string(APPEND command " --")
  endif()
  string(APPEND content "add_test(${quoted_name}${command} ${quoted_filter})\n")

  set(labels "${entry_kind}")
  # The test's tags are labels of its own (ctest -L db).
  string(FIND "${tagged}" "${quoted_entry}\t" tagged_at)
  if(NOT tagged_at EQUAL -1)
    string(SUBSTRING "${tagged}" ${tagged_at} -1 tag_line)
    string(FIND "${tag_line}" "\n" tag_end)
    string(SUBSTRING "${tag_line}" 0 ${tag_end} tag_line)
    string(LENGTH "${quoted_entry}\t" tag_start)
    string(SUBSTRING "${tag_line}" ${tag_start} -1 test_tags)
    list(APPEND labels ${test_tags})
  endif()
  set(properties "")
  set(key "")
  foreach(item IN LISTS TESTRUN_PROPERTIES)
    if(key STREQUAL "")
      set(key "${item}")
      continue()
    endif()
    if(key STREQUAL "LABELS")
      set(labels "${item};${labels}")
    else()
      testrun_quote(quoted "${item}")
      string(APPEND properties " ${key} ${quoted}")
    endif()
    set(key "")
  endforeach()
  testrun_quote(quoted_labels "${labels}")
  testrun_quote(quoted_dir "${TESTRUN_WORKING_DIRECTORY}")
  string(APPEND properties " LABELS ${quoted_labels} WORKING_DIRECTORY ${quoted_dir}")
  if(NOT ignored_at EQUAL -1 AND NOT TESTRUN_ENABLE_IGNORED)
    string(APPEND properties " DISABLED TRUE")
  endif()
  # A test that skipped itself at run time is the run's only test and ignored, in a run
  # that passed: the summary that ends such a run, and only it, marks the test Skipped.
  # Anchored at the end, so that a failing test's output cannot forge it; no ';', which
  # would split the property into several expressions.
  string(APPEND properties
         " SKIP_REGULAR_EXPRESSION \"test result: ok[.] 0 passed. 0 failed. 1 ignored. 0 measured. "
         "[0-9]+ filtered out. finished in [0-9.]+s[ \\t\\r\\n]*$\"")
  string(APPEND content "set_tests_properties(${quoted_name} PROPERTIES${properties})\n")
endmacro()
testrun_for_each_entry(all_listing testrun_write_test)

file(WRITE ${TESTRUN_TESTS_FILE} "${content}")
