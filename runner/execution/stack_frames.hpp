#pragma once

#include <string>
#include <vector>

namespace testrun {

// The return addresses on the calling thread's stack, innermost first, at most `limit`.
std::vector<void*> capture_stack_frames(int limit);

// How each frame is shown when no function name is known for it: the file that holds it,
// the offset within it and the address. Empty texts when the system cannot tell.
std::vector<std::string> describe_frames(const std::vector<void*>& frames);

}  // namespace testrun
