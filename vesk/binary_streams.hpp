#pragma once

namespace vesk {

// Makes the standard streams carry bytes as they are (on Windows the C runtime would
// otherwise turn line feeds into carriage return and line feed).
void use_binary_streams();

}  // namespace vesk
