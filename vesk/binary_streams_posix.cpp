#include "vesk/binary_streams.hpp"

namespace vesk {

// POSIX streams carry bytes as they are.
void use_binary_streams() {}

}  // namespace vesk
