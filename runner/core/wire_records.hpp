#pragma once

#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/core/wire_message.hpp"

namespace testrun {

// The run's records in supervision messages. A descriptor travels without its body: the
// receiver only reports the test.
void write_descriptor(WireWriter& out, const TestDescriptor& test);
TestDescriptor read_descriptor(WireReader& in);

// A finished test; its captured output travels only when `with_output` is set.
void write_completed(WireWriter& out, const CompletedTest& result, bool with_output);
CompletedTest read_completed(WireReader& in);

}  // namespace testrun
