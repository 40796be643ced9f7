# Fails when a file of a runner layer includes a layer above it or beside it.
# Usage: cmake -DRUNNER_DIR=<dir> -DLAYERS="low;...;high" -P check_includes.cmake
# Every folder of RUNNER_DIR that holds sources must be a named layer, so that a new
# folder cannot slip past the check.
cmake_minimum_required(VERSION 3.25)

if(NOT RUNNER_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DRUNNER_DIR=<dir> -DLAYERS=<list> -P check_includes.cmake")
endif()

set(violations "")
file(GLOB_RECURSE sources RELATIVE ${RUNNER_DIR} ${RUNNER_DIR}/*.hpp ${RUNNER_DIR}/*.cpp)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(layer STREQUAL source)
    continue()  # a file at the top of the runner folder belongs to no layer
  endif()
  list(FIND LAYERS "${layer}" rank)
  if(rank EQUAL -1)
    string(APPEND violations "\n  ${source}: folder '${layer}' is not a layer")
    continue()
  endif()
  file(STRINGS ${RUNNER_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"runner/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"runner/([^/\"]+)/.*$" "\\1" target "${line}")
    list(FIND LAYERS "${target}" target_rank)
    if(target STREQUAL layer)
      continue()
    endif()
    if(target_rank EQUAL -1 OR target_rank GREATER rank)
      string(STRIP "${line}" line)
      string(APPEND violations "\n  ${source}: ${line} (layer '${target}' is not below '${layer}')")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the layer order ${LAYERS}:${violations}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files follow the layer order ${LAYERS}")
