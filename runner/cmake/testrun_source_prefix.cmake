# testrun_source_prefix_options(<variable>): the compile options that make __FILE__ name a
# source relative to the top-level project's source folder, whether the compiler is given
# the absolute path or (through a compiler cache) the path relative to the build folder.
function(testrun_source_prefix_options variable)
  set(maps -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  file(RELATIVE_PATH from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  string(REGEX REPLACE "/+$" "" from_build "${from_build}")
  if(from_build MATCHES "^\\.\\.")
    list(APPEND maps -fmacro-prefix-map=${from_build}/=)
  endif()
  set(${variable} "$<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:${maps}>" PARENT_SCOPE)
endfunction()
