/*
 * Reports the listing and the running of tests as JSON, one object per line. Each member function
 * answers one event by building its line as a string and handing it to put_line, and changes no
 * state for later calls, so lines follow the order of the calls. Text coming from a test goes
 * through text_value, while numbers and fixed words are inserted as they are. Optional parts carry
 * their own leading comma and are empty strings when absent, which keeps the object valid either
 * way.
 */
#include "runner/reports/json_writer.hpp"

#include <string>

#include "runner/core/utf8.hpp"
#include "runner/reports/bench_summary.hpp"
#include "runner/reports/json_escape.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/reports/seconds_text.hpp"

namespace testrun {
namespace {

// A string value taken from a test. Decoding first keeps the line valid JSON even for
// bytes that are not UTF-8; valid text passes unchanged.
std::string text_value(std::string_view raw) {
  return json_escape(decode_utf8_lossy(raw));
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// Kinds without a case of their own read as failed. Benchmarked does not get this far:
// test_finished writes a different line for it and returns.
std::string event_word(TestOutcome::Kind kind) {
  switch (kind) {
    case TestOutcome::Kind::Ok:
      return "ok";
    case TestOutcome::Kind::Ignored:
      return "ignored";
    default:
      return "failed";
  }
}

// Gives a bare member without a comma, or nothing; the caller adds the separator only when there
// is something to separate.
std::string extra_field(const TestDescriptor& test, const TestOutcome& outcome) {
  switch (outcome.kind) {
    case TestOutcome::Kind::FailedWithMessage:
      return "\"message\": \"" + text_value(outcome.message) + "\"";
    case TestOutcome::Kind::Ignored:
      // An ignored test without a reason gets no message member here, whereas test_discovered
      // writes an empty one.
      if (test.ignore_message)
        return "\"message\": \"" + text_value(*test.ignore_message) + "\"";
      return {};
    case TestOutcome::Kind::TimeLimitExceeded:
      return "\"reason\": \"time limit exceeded\"";
    default:
      return {};
  }
}

std::string bench_line(const TestDescriptor& test, const TestOutcome& outcome) {
  // The spread goes out under the key "deviation", yet it is maximum minus minimum, not a standard
  // deviation: samples 10, 12 and 20 give median 12 and deviation 10. Without samples both are 0.
  const BenchSummary summary = summarise_bench(outcome.bench_samples);
  // Throughput is never measured here, so the optional throughput field never appears.
  return "{ \"type\": \"bench\", \"name\": \"" + text_value(test.name) +
         "\", \"median\": " + shortest_decimal_text(summary.median) +
         ", \"deviation\": " + shortest_decimal_text(summary.spread) + " }\n";
}

}  // namespace

namespace {

// `, "tags": [...]`, the last member of a discovered test.
std::string tags_value(const std::vector<std::string>& tags) {
  std::string text = ", \"tags\": [";
  // The separator comes before each tag but the first: a and b give ["a", "b"], and no tags give
  // [].
  for (std::size_t i = 0; i < tags.size(); ++i)
    text += (i > 0 ? ", \"" : "\"") + text_value(tags[i]) + "\"";
  return text + "]";
}

}  // namespace

void JsonWriter::discovery_started() {
  put_line("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
}

// The kind word is inserted unescaped, so it must hold no character that JSON needs escaped. Only
// the tags are optional; the other members are written for every test, with an empty
// ignore_message when there is no reason.
void JsonWriter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  put_line("{ \"type\": \"" + std::string(kind_word) + "\", \"event\": \"discovered\", " +
           "\"name\": \"" + text_value(test.name) + "\", " +
           "\"ignore\": " + (test.ignore ? "true" : "false") + ", " + "\"ignore_message\": \"" +
           text_value(test.ignore_message.value_or("")) + "\", " + "\"source_path\": \"" +
           text_value(test.source_path) + "\", " + "\"start_line\": " + number(test.start_line) +
           ", " + "\"start_col\": " + number(test.start_col) + ", " + "\"end_line\": " +
           number(test.end_line) + ", " + "\"end_col\": " + number(test.end_col) +
           (list_tags_ ? tags_value(test.tags) : std::string()) + " }\n");
}

// The total is worked out here from tests and benchmarks; the ignored count stands beside it and
// is not added.
void JsonWriter::discovery_finished(const DiscoveryCounts& counts) {
  put_line("{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " + number(counts.tests) +
           ", \"benchmarks\": " + number(counts.benchmarks) +
           ", \"total\": " + number(counts.tests + counts.benchmarks) +
           ", \"ignored\": " + number(counts.ignored) + " }\n");
}

void JsonWriter::run_started(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  // Left out altogether when there is no seed, so a consumer has to treat the member as optional.
  const std::string seed_part = shuffle_seed ? ", \"shuffle_seed\": " + number(*shuffle_seed) : "";
  put_line("{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " + number(test_count) +
           seed_part + " }\n");
}

void JsonWriter::test_started(const TestDescriptor& test) {
  put_line("{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + text_value(test.name) +
           "\" }\n");
}

void JsonWriter::test_timed_out(const TestDescriptor& test) {
  put_line("{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"" + text_value(test.name) +
           "\" }\n");
}

void JsonWriter::test_finished(const CompletedTest& result) {
  const TestDescriptor& test = result.descriptor;
  const TestOutcome& outcome = result.outcome;
  // A benchmark's line has its own shape, without an event, a time or captured output, so none of
  // the parts below apply.
  if (outcome.kind == TestOutcome::Kind::Benchmarked) {
    put_line(bench_line(test, outcome));
    return;
  }
  const std::string time_part =
      result.exec_time ? ", \"exec_time\": " + shortest_seconds_text(*result.exec_time) : "";
  const std::string_view output = result.captured_output;
  // Captured output of a passing test is dropped unless show_output_ is set; for any other outcome
  // reaching this point it is shown whenever there is some.
  const bool shows_output =
      !output.empty() && (outcome.kind != TestOutcome::Kind::Ok || show_output_);
  const std::string output_part =
      shows_output ? ", \"stdout\": \"" + text_value(output) + "\"" : "";
  const std::string extra = extra_field(test, outcome);
  const std::string extra_part = extra.empty() ? "" : ", " + extra;
  // A test "a" that failed after 1.5 s with output "x" and message "no" gives { "type": "test",
  // "name": "a", "event": "failed", "exec_time": 1.5, "stdout": "x", "message": "no" }.
  put_line("{ \"type\": \"test\", \"name\": \"" + text_value(test.name) + "\", \"event\": \"" +
           event_word(outcome.kind) + "\"" + time_part + output_part + extra_part + " }\n");
}

bool JsonWriter::run_finished(const RunState& state) {
  const std::string time_part =
      state.exec_time ? ", \"exec_time\": " + shortest_seconds_text(*state.exec_time) : "";
  // Starting from a std::string matters: the literal and the chosen word are both character
  // pointers, which + cannot join. Failures on threads no test owns are mentioned only when there
  // are some.
  put_line(
      std::string("{ \"type\": \"suite\", \"event\": \"") + (state.all_passed() ? "ok" : "failed") +
      "\", \"passed\": " + number(state.passed) + ", \"failed\": " + number(state.failed) +
      (state.unowned_failures != 0 ? ", \"unowned_failures\": " + number(state.unowned_failures)
                                   : std::string()) +
      ", \"ignored\": " + number(state.ignored) + ", \"measured\": " + number(state.measured) +
      ", \"filtered_out\": " + number(state.filtered_out) + time_part + " }\n");
  // The same verdict as the event word just written, handed back to the caller.
  return state.all_passed();
}

}  // namespace testrun
