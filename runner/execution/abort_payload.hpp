#pragma once

#include <exception>

#include "runner/execution/abort.hpp"

namespace testrun {

// The abort payload of an exception caught from a test body: the carried payload of a
// TestAbort, what() of a std::exception, otherwise a non-text payload naming the type.
AbortPayload payload_of(std::exception_ptr error);

// The text an abort message shows for a payload without text.
inline constexpr std::string_view NON_TEXT_PAYLOAD = "non-text abort payload";

}  // namespace testrun
