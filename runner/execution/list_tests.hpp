#pragma once

#include <string_view>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/options/run_options.hpp"
#include "runner/reports/log_file.hpp"
#include "runner/reports/report_writer.hpp"

namespace testrun {

// The kind word of a test in a listing: "test" or "benchmark".
std::string_view list_kind_word(const TestDescriptor& test);

// Reports the selected tests through `writer` (and `log`, when not null): discovery
// start, one discovered test per selected test in registry order, and the counts. No
// test runs and the order is never shuffled. Throws IoError from the writer or the log.
void list_selected(ReportWriter& writer, LogFile* log, const RunOptions& options,
                   const std::vector<TestDescriptor>& registered);

}  // namespace testrun
