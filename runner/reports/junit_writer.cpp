/*
 * Collects finished and not-run tests in memory and writes them as one XML document when the run
 * ends. The declaration goes out at the start; run_finished then writes the suite's opening tag
 * with the totals, replays the stored results in arrival order and closes the document. An
 * element's form follows the test's outcome, and the detail setting decides how names are split
 * and how much is said of failures and ignored tests.
 */
#include "runner/reports/junit_writer.hpp"

#include "runner/core/io_error.hpp"
#include "runner/reports/junit_names.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/reports/seconds_text.hpp"
#include "runner/reports/xml_text.hpp"

namespace testrun {
namespace {

constexpr const char* NOT_IMPLEMENTED = "not yet implemented!";

// The tag is left open at its end, so the caller must add ">" or "/>". The prefix goes in
// unescaped and must already be valid inside an attribute.
std::string testcase_open(const JunitNames& names, std::string_view class_prefix, Duration time) {
  return "<testcase classname=\"" + std::string(class_prefix) +
         xml_attribute_text(names.class_name) + "\" name=\"" + xml_attribute_text(names.test_name) +
         "\" time=\"" + shortest_seconds_text(time) + "\"";
}

// The first line of a failure that holds any text, for the message a CI server lists.
std::string_view first_line(std::string_view text) {
  // Leading line breaks are skipped, so "\n\nexpected 1\r\ngot 2" gives "expected 1"; text of line
  // breaks alone gives an empty message.
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos)
    return {};
  text.remove_prefix(start);
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

JunitNames JunitWriter::names_of(const TestDescriptor& test) const {
  return detail_.full ? junit_names_keeping_cases(test) : junit_names(test);
}

void JunitWriter::discovery_started() {
  throw IoError(NOT_IMPLEMENTED);
}

void JunitWriter::test_discovered(const TestDescriptor&, std::string_view) {
  throw IoError(NOT_IMPLEMENTED);
}

void JunitWriter::discovery_finished(const DiscoveryCounts&) {
  throw IoError(NOT_IMPLEMENTED);
}

void JunitWriter::run_started(std::size_t, std::optional<std::uint64_t>) {
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void JunitWriter::test_finished(const CompletedTest& result) {
  results_.push_back({result, false});
}

// The flag, not the outcome, later sends this entry to put_not_run.
void JunitWriter::test_not_run(const CompletedTest& result) {
  results_.push_back({result, true});
}

bool JunitWriter::run_finished(const RunState& state) {
  put("<testsuites>");
  // Failures outside every test are the suite's errors.
  const std::string counts = "errors=\"" + std::to_string(state.unowned_failures) +
                             "\" failures=\"" + std::to_string(state.failed) + "\" tests=\"" +
                             std::to_string(state.total) + "\" skipped=\"" +
                             std::to_string(state.ignored) + "\"";
  // Only the full document carries a suite time, written as zero when the run state has none.
  if (detail_.full) {
    const std::string name = xml_attribute_text(detail_.suite_name);
    put("<testsuite name=\"" + name + "\" package=\"" + name + "\" id=\"0\" " + counts +
        " time=\"" + shortest_seconds_text(state.exec_time.value_or(Duration{})) + "\">");
  } else {
    put("<testsuite name=\"test\" package=\"test\" id=\"0\" " + counts + " >");
  }
  for (const Stored& stored : results_) {
    if (stored.not_run) {
      put_not_run(stored.result);
    } else {
      put_result(stored.result);
    }
  }
  put("<system-out/>");
  put("<system-err/>");
  put("</testsuite>");
  put("</testsuites>");
  put("\n");
  // Emptied so that a further run on this writer does not repeat these tests.
  results_.clear();
  return state.all_passed();
}

// Serves both the tests reported as not run and, in the full document, those with an ignored
// outcome. The reason comes from the descriptor, an absent one giving an empty message, and the
// time is always zero.
void JunitWriter::put_not_run(const CompletedTest& result) {
  const TestDescriptor& test = result.descriptor;
  put(testcase_open(names_of(test), "", Duration{}) + ">");
  put("<skipped message=\"" + xml_attribute_text(test.ignore_message.value_or("")) + "\"/>");
  put("</testcase>");
}

// The failure's first line as its message and the whole of it as its text: the message of
// a failure that has one, else what the test printed (where its checks wrote).
void JunitWriter::put_failure(const CompletedTest& result) {
  // A named copy, because the text below is only a view and must stay valid until the element is
  // written.
  const std::string output =
      result.captured_output.empty() ? std::string() : std::string(result.captured_output.view());
  const std::string_view text =
      result.outcome.kind == TestOutcome::Kind::FailedWithMessage ? result.outcome.message : output;
  put("<failure message=\"" + xml_attribute_text(first_line(text)) + "\" type=\"assert\">" +
      xml_attribute_text(text) + "</failure>");
}

void JunitWriter::put_result(const CompletedTest& result) {
  using Kind = TestOutcome::Kind;
  const JunitNames names = names_of(result.descriptor);
  const Duration time = result.exec_time.value_or(Duration{});
  const std::string_view output = result.captured_output;
  switch (result.outcome.kind) {
    case Kind::Ok:
      // Left unclosed until it is known whether output follows: "/>" ends an empty element,
      // "><system-out>" opens a body.
      put(testcase_open(names, "", time));
      if (!output.empty() && show_output_) {
        put("><system-out>");
        put(xml_cdata_text(output));
        put("</system-out>");
        put("</testcase>");
      } else {
        put("/>");
      }
      return;
    case Kind::Failed:
    case Kind::FailedWithMessage:
      put(testcase_open(names, "", time) + ">");
      if (detail_.full) {
        put_failure(result);
      } else if (result.outcome.kind == Kind::Failed) {
        put("<failure type=\"assert\"/>");
      } else {
        put("<failure message=\"" + xml_attribute_text(result.outcome.message) +
            "\" type=\"assert\"/>");
      }
      // Not tied to show_output_. In the full document a failure without a message thus shows its
      // output twice, as the failure text and here.
      if (!output.empty()) {
        put("<system-out>");
        put(xml_cdata_text(output));
        put("</system-out>");
      }
      put("</testcase>");
      return;
    case Kind::TimeLimitExceeded:
      put(testcase_open(names, "", time) + ">");
      put(detail_.full ? "<failure message=\"time limit exceeded\" type=\"timeout\"/>"
                       : "<failure type=\"timeout\"/>");
      put("</testcase>");
      return;
    case Kind::Ignored:
      // The frame's own document shows it only in the counts.
      if (detail_.full)
        put_not_run(result);
      return;
    case Kind::Benchmarked:
      // The prefix sets benchmarks apart: class "a::b" becomes "benchmark::a::b". The samples are
      // not written.
      put(testcase_open(names, "benchmark::", time) + " />");
      return;
  }
}

}  // namespace testrun
