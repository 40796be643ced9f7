#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/byte_sink.hpp"
#include "runner/core/io_error.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/report_writer.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun::selftest {

// A terminal that records colour changes as "<fg N>" and "<reset>" among the text, and
// optionally each flush as "|", so one string shows what the user would see and when.
class RecordingTerminal final : public ColourTerminal {
 public:
  explicit RecordingTerminal(bool mark_flushes = false, bool colour_answer = true)
      : mark_flushes_(mark_flushes), colour_answer_(colour_answer) {}
  void write(std::string_view bytes) override { text_.append(bytes); }
  void flush() override {
    if (mark_flushes_)
      text_ += '|';
  }
  bool set_foreground(std::uint32_t colour) override {
    text_ += "<fg " + std::to_string(colour) + ">";
    return colour_answer_;
  }
  bool reset() override {
    text_ += "<reset>";
    return colour_answer_;
  }
  const std::string& text() const { return text_; }

 private:
  bool mark_flushes_;
  bool colour_answer_;
  std::string text_;
};

// A sink whose writes fail once `good_writes` writes have gone through.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(int good_writes = 0) : good_writes_(good_writes) {}
  void write(std::string_view bytes) override {
    if (good_writes_-- <= 0)
      throw IoError("sink broke");
    text_.append(bytes);
    ++writes_;
  }
  void flush() override {}
  const std::string& text() const { return text_; }
  int writes() const { return writes_; }

 private:
  int good_writes_;
  int writes_ = 0;
  std::string text_;
};

// A ReportOutput with a view of what reached it; the view lives as long as the output.
template <typename Target>
struct Captured {
  ReportOutput output;
  const Target* target;
};

template <typename Target = StringSink, typename... Args>
Captured<Target> captured_output(Args&&... args) {
  auto target = std::make_unique<Target>(std::forward<Args>(args)...);
  const Target* view = target.get();
  if constexpr (std::is_base_of_v<ColourTerminal, Target>) {
    return {ReportOutput(std::unique_ptr<ColourTerminal>(std::move(target))), view};
  } else {
    return {ReportOutput(std::unique_ptr<ByteSink>(std::move(target))), view};
  }
}

inline TestDescriptor make_test(std::string name, TestKind kind = TestKind::Integration) {
  TestDescriptor test;
  test.name = std::move(name);
  test.kind = kind;
  return test;
}

inline TestDescriptor ignored_test(std::string name, std::optional<std::string> message) {
  TestDescriptor test = make_test(std::move(name));
  test.ignore = true;
  test.ignore_message = std::move(message);
  return test;
}

// The four checks of the suite with their registry data, in registry order.
inline std::vector<TestDescriptor> suite_tests() {
  struct Row {
    const char* name;
    std::size_t line, start_col, end_col;
  };
  const Row rows[] = {{"coexists_with_morvantel_reorientation_on_clear", 277, 4, 50},
                      {"emits_auto_pick_on_clean_startup", 140, 4, 36},
                      {"rejects_mireth_wrapper_agent_type", 194, 4, 37},
                      {"rejects_silently_when_handoff_child", 237, 4, 39}};
  std::vector<TestDescriptor> tests;
  for (const Row& row : rows) {
    TestDescriptor test = make_test(row.name);
    test.source_path = "tests/auto_pick_integration.cpp";
    test.start_line = row.line;
    test.start_col = row.start_col;
    test.end_line = row.line;
    test.end_col = row.end_col;
    tests.push_back(std::move(test));
  }
  return tests;
}

// What the run loop does with one result: tell the writer, then count the result.
inline void finish_test(ReportWriter& writer, RunState& state, const TestDescriptor& test,
                        TestOutcome outcome, std::string output = {},
                        std::optional<Duration> time = std::nullopt) {
  CompletedTest result{0, test, std::move(outcome), time, std::move(output)};
  writer.test_finished(result);
  state.count_result(std::move(result));
}

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

}  // namespace testrun::selftest
