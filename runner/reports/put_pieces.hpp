#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/core/test_descriptor.hpp"
#include "runner/reports/report_output.hpp"

namespace testrun {

// The output primitives of the console writers. Each piece is flushed at once so that
// progress shows even when standard output is a pipe.

// Writes the text and flushes.
void put_text(ReportOutput& out, std::string_view text);

// Writes the word in the colour when the output is a colour terminal and colour is on,
// plainly otherwise, and flushes. Whether the terminal could show the colour is of no
// concern; only its errors are.
void put_word(ReportOutput& out, bool colour_on, std::string_view word, std::uint32_t colour);

// "test {name} ... " or "test {name} - {mode} ... ", the name padded to `pad_width` bytes
// when the test asks for it.
void put_lead_in(ReportOutput& out, const TestDescriptor& test, std::size_t pad_width);

}  // namespace testrun
