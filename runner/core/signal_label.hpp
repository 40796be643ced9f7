#pragma once

namespace testrun {

// "SIGSEGV" and the like for the signals a test process commonly ends by; null for
// others. Async-signal-safe: a fault's handler names its signal with it.
const char* signal_label(int signal_number);

}  // namespace testrun
