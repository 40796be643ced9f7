# Fails when a C or C++ source of the repository differs from what the pinned
# clang-format makes of it (.clang-format at the top). Run by ctest as `source_format`.
# -DCLANG_FORMAT=<program> -DSOURCE_DIR=<repository>
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format-14 is not installed (apt-get install clang-format-14)")
endif()
set(folders bench demo examples fuzz runner selftests tests vesk wintests)
set(sources)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
# Fixtures of the self-tests may be misformatted on purpose.
set(checked)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  if(NOT relative MATCHES "^selftests/[a-z_]+/[a-z_]*fixture/")
    list(APPEND checked ${source})
  endif()
endforeach()
set(sources ${checked})
list(SORT sources)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE status ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" lines
         "${diagnostics}")
  list(LENGTH lines count)
  list(JOIN lines "\n  " listed)
  message(FATAL_ERROR "${count} places differ from ${CLANG_FORMAT}'s format "
                      "(clang-format-14 -i FILE rewrites a file):\n  ${listed}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources formatted as ${CLANG_FORMAT} would")
