#pragma once

#include <fcntl.h>

namespace testrun {

// Carried by every file the frame opens: programs that a test starts meanwhile do not
// inherit it, and on Windows the C runtime writes its bytes untranslated.
#ifdef _WIN32
inline constexpr int PRIVATE_FILE_FLAGS = O_NOINHERIT | O_BINARY;
#else
inline constexpr int PRIVATE_FILE_FLAGS = O_CLOEXEC;
#endif

}  // namespace testrun
