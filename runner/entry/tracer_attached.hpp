#pragma once

namespace testrun {

// Whether a debugger (a tracer) is attached to the process. A supervised run would run
// the tests in a forked process the debugger does not follow, so such a run is unsupervised.
bool tracer_attached();

}  // namespace testrun
