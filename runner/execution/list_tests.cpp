/*
 * Walks the selection once, sending each test to the report and the optional log while tallying
 * it, so the totals go out last.
 */
#include "runner/execution/list_tests.hpp"

#include "runner/execution/select_tests.hpp"

namespace testrun {

std::string_view list_kind_word(const TestDescriptor& test) {
  return test.is_benchmark() ? "benchmark" : "test";
}

void list_selected(ReportWriter& writer, LogFile* log, const RunOptions& options,
                   const std::vector<TestDescriptor>& registered) {
  writer.discovery_started();
  DiscoveryCounts counts;
  for (const TestDescriptor& test : select_tests(options, registered)) {
    const std::string_view kind_word = list_kind_word(test);
    if (test.is_benchmark()) {
      ++counts.benchmarks;
    } else {
      ++counts.tests;
    }
    // Counted on top of its kind: an ignored benchmark raises both benchmarks and ignored by one.
    if (test.ignore) {
      ++counts.ignored;
    }
    writer.test_discovered(test, kind_word);
    if (log != nullptr) {
      log->write_list_line(test, kind_word);
    }
  }
  writer.discovery_finished(counts);
}

}  // namespace testrun
