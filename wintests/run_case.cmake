# Runs one end-to-end case of a Windows executable (under wine when cross-built) and
# compares its whole standard output, standard error and exit status with the expected
# ones. Masked before comparing, as the POSIX end-to-end tests mask them: thread ids,
# the suite time and JSON times.
#
# Input: -D CASE=<file> that sets CASE_LAUNCHER, CASE_PROGRAM, CASE_ARGS, CASE_ENV
# (NAME=VALUE items), CASE_OUT and CASE_ERR (files of expected text), CASE_STATUS and
# CASE_ACTUAL (a prefix for the files of what the run wrote, kept for a look at a failure),
# and CASE_REPORT with CASE_REPORT_EXPECTED when the run writes a report file;
# CASE_WINE_DEBUGGER when the case needs wine's system debugger set up.
cmake_minimum_required(VERSION 3.25)
include(${CASE})
if(CASE_WINE_DEBUGGER AND CASE_LAUNCHER)
  execute_process(
    COMMAND ${CASE_LAUNCHER} reg query
            "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger
    OUTPUT_VARIABLE debugger
    ERROR_QUIET)
  if(NOT debugger MATCHES "winedbg")
    message(FATAL_ERROR "wine's system debugger is not set up, so this case shows nothing:\n"
                        "${debugger}")
  endif()
endif()
if(CASE_REPORT)
  file(REMOVE ${CASE_REPORT})
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${CASE_ENV} ${CASE_LAUNCHER} ${CASE_PROGRAM} ${CASE_ARGS}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)

function(mask_varying var)
  set(text "${${var}}")
  string(REGEX REPLACE "' \\([0-9]+\\) (panicked|has overflowed|check failed)" "' (TID) \\1" text "${text}")
  string(REGEX REPLACE "finished in [0-9]+\\.[0-9][0-9]s" "finished in #.##s" text "${text}")
  string(REGEX REPLACE "\"exec_time\": [0-9]+(\\.[0-9]+)?" "\"exec_time\": #" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
mask_varying(out)
mask_varying(err)

file(READ ${CASE_OUT} expected_out)
file(READ ${CASE_ERR} expected_err)
file(WRITE ${CASE_ACTUAL}.out "${out}")
file(WRITE ${CASE_ACTUAL}.err "${err}")

set(failed FALSE)
foreach(stream IN ITEMS out err)
  if(NOT "${${stream}}" STREQUAL "${expected_${stream}}")
    set(failed TRUE)
    if(stream STREQUAL "out")
      set(expected_file ${CASE_OUT})
    else()
      set(expected_file ${CASE_ERR})
    endif()
    execute_process(COMMAND diff -u ${expected_file} ${CASE_ACTUAL}.${stream}
                    OUTPUT_VARIABLE difference)
    message("standard ${stream} differs from ${expected_file}:\n${difference}")
  endif()
endforeach()
if(CASE_REPORT)
  if(EXISTS ${CASE_REPORT})
    file(READ ${CASE_REPORT} report)
  else()
    set(report "(no report file)")
  endif()
  mask_varying(report)
  file(WRITE ${CASE_ACTUAL}.report.masked "${report}")
  file(READ ${CASE_REPORT_EXPECTED} expected_report)
  if(NOT report STREQUAL expected_report)
    set(failed TRUE)
    execute_process(COMMAND diff -u ${CASE_REPORT_EXPECTED} ${CASE_ACTUAL}.report.masked
                    OUTPUT_VARIABLE difference)
    message("the report file differs from ${CASE_REPORT_EXPECTED}:\n${difference}")
  endif()
endif()
if(NOT "${status}" STREQUAL "${CASE_STATUS}")
  set(failed TRUE)
  message("exit status: expected ${CASE_STATUS}, got ${status}")
endif()
if(failed)
  message(FATAL_ERROR "${CASE_PROGRAM} ${CASE_ARGS}: the run differs from its expectation")
endif()
