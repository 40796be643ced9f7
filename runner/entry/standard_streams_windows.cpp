#include "runner/entry/standard_streams.hpp"

#include <fcntl.h>
#include <io.h>

#include <initializer_list>

#include <cstdio>

namespace testrun {

void prepare_standard_streams() {
  // The C runtime opens the standard descriptors in text mode, which would write every
  // line feed as a carriage return and line feed. A descriptor the process was started
  // without stays invalid, and writes to it fail as writes to a closed one do.
  for (const int fd : {0, 1, 2})
    (void)_setmode(fd, _O_BINARY);
}

}  // namespace testrun
