# testrun_platform_sources(<variable> <source>...)
#
# Sets <variable> to the sources given, keeping of each platform seam the side of the target
# system: a file whose name ends in _windows.cpp only on Windows, one ending in _posix.cpp
# everywhere else, one ending in _linux.cpp (a side only Linux has; the frame is built for
# Linux and Windows) only on Linux. The frame, the suite and the stand-in all pick their
# sides this way, so that a seam is always its two files, listed or globbed, whichever
# folder holds it.
function(testrun_platform_sources variable)
  set(sources ${ARGN})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|linux)\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
    endif()
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
