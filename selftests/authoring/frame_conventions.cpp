// Linked into the fixture suites on testrun::main whose reports are the frame's own
// conventions' (their goldens show those): they ask for them before main starts. The C++
// conventions have suites of their own (profile_suite).
#include "runner/testrun.hpp"

namespace {

[[maybe_unused]] const bool FRAME_CONVENTIONS =
    (testrun::main_run_settings().conventions = testrun::Conventions::Frame, true);

}  // namespace
