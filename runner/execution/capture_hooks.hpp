#pragma once

namespace testrun {

// Called by the runner entry around a run with capture on. Installs the per-thread
// dispatch of the standard printing operations and the handling of aborts that cannot be
// caught (std::terminate, an exception escaping a plain std::thread): the dying thread's
// captured bytes go to standard output, then the abort message to standard error, then
// the process ends abnormally.
void install_capture_hooks();
void remove_capture_hooks();

}  // namespace testrun
