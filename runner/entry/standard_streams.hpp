#pragma once

namespace testrun {

// Readies the standard descriptors before anything else is opened or written: every
// report and captured byte goes out exactly as written, and a standard output that cannot
// be written surfaces as a write error rather than ending the process. Children started
// by tests can be waited for whatever signal settings the caller handed down.
void prepare_standard_streams();

}  // namespace testrun
