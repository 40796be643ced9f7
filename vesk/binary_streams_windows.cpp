/*
 * Switches descriptors 0, 1 and 2 to binary mode, ignoring failures.
 */
#include "vesk/binary_streams.hpp"

#include <fcntl.h>
#include <io.h>

#include <initializer_list>

namespace vesk {

void use_binary_streams() {
  for (const int fd : {0, 1, 2})
    (void)_setmode(fd, _O_BINARY);
}

}  // namespace vesk
