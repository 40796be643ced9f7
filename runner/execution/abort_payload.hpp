#pragma once

#include <exception>
#include <string>

#include "runner/execution/abort.hpp"

namespace testrun {

// The abort payload of an exception caught from a test body: the carried payload of a
// TestAbort, what() of a std::exception, otherwise a non-text payload naming the type.
AbortPayload payload_of(std::exception_ptr error);

// The text an abort message and a failure show for a payload: its own text, or a fixed
// wording for a payload without one.
std::string payload_text(const AbortPayload& payload);

}  // namespace testrun
