#pragma once

namespace vesk {

// Whether a process with this id (a positive 32-bit number) is running.
bool process_exists(long long pid);

}  // namespace vesk
