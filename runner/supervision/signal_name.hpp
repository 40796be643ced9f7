#pragma once

#include <string>

namespace testrun {

// "SIGSEGV" and the like for the signals a test process commonly ends by; "signal N"
// for others.
std::string signal_name(int signal_number);

}  // namespace testrun
