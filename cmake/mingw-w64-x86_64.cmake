# Cross build for 64-bit Windows with the mingw-w64 compiler of the posix thread model
# (std::thread and the frame's threads need its pthreads layer). The runtime is linked
# statically, so the executables run with no DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests of the built executables run them under wine.
find_program(TESTRUN_WINE NAMES wine64 wine PATHS /usr/bin /usr/local/bin NO_CMAKE_FIND_ROOT_PATH)
if(TESTRUN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESTRUN_WINE})
endif()
