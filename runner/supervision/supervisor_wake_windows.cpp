/*
 * Meets the shared declaration with an empty body, ignoring the id.
 */
#include "runner/supervision/supervisor_wake.hpp"

namespace testrun {

void continue_supervisor(pid_t) {}

}  // namespace testrun
