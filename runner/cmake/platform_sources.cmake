# testrun_platform_sources(<variable> <source>...)
#
# Sets <variable> to the sources given, keeping of each platform seam the side of the target
# system: a file whose name ends in _windows.cpp only on Windows, one ending in _posix.cpp
# everywhere else. The frame, the suite and the stand-in all pick their sides this way, so
# that a seam is always its two files, listed or globbed, whichever folder holds it.
function(testrun_platform_sources variable)
  set(sources ${ARGN})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
