#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/time_limits.hpp"
#include "runner/reports/report_output.hpp"
#include "runner/reports/run_state.hpp"

namespace testrun {

// What the pretty and the terse writer share: their layout, the output primitives, the
// lines both write alike and the final summary. Each piece is flushed at once so that
// progress shows even when standard output is a pipe.

// How a console writer lays out its report; the defaults are those of a listing.
struct ConsoleLayout {
  bool colour_on = false;
  std::size_t pad_width = 0;  // the width benchmark names are padded to
  bool parallel = false;      // tests run side by side, so results arrive out of start order
  // How long a test runs before its long-running notice, which names this time.
  Duration long_running_notice = std::chrono::seconds(LONG_RUNNING_NOTICE_SECONDS);
};

// Writes the text and flushes.
void put_text(ReportOutput& out, std::string_view text);

// Writes the word in the colour when the output is a colour terminal and colour is on,
// plainly otherwise, and flushes. Whether the terminal could show the colour is of no
// concern; only its errors are.
void put_word(ReportOutput& out, bool colour_on, std::string_view word, std::uint32_t colour);

// "test {name} ... " or "test {name} - {mode} ... ", the name padded to `pad_width` bytes
// when the test asks for it.
void put_lead_in(ReportOutput& out, const TestDescriptor& test, std::size_t pad_width);
std::string lead_in_text(const TestDescriptor& test, std::size_t pad_width);

// One line of plain text and coloured words. Without colour it is gathered and written
// at once, so that a result line costs one write; with colour the pieces go to the
// terminal in order. Written and flushed by finish().
class ConsoleLine {
 public:
  ConsoleLine(ReportOutput& out, bool colour_on);
  void text(std::string_view text);
  void word(std::string_view word, std::uint32_t colour);
  void finish();

 private:
  ReportOutput& out_;
  ColourTerminal* terminal_;  // null when no colour is shown
  std::string gathered_;
};

// "{name}: {kind word}\n"
std::string discovered_line(std::string_view name, std::string_view kind_word);

// "\nrunning {count} test(s)[ (shuffle seed: {seed})]\n"
std::string running_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);

// "test {name} has been running for over {notice} seconds\n", the notice's time in the
// shortest decimal seconds ("60", "1.25"; "1 second").
std::string long_running_line(std::string_view name, Duration notice);

// A result section of the final report: "\n{label}:\n", the captured output of each entry
// with output in list order, "\n{label}:\n" again and the names sorted by bytes.
void put_section(ReportOutput& out, const std::vector<RunState::Entry>& entries,
                 std::string_view label);

// The closing line: "\ntest result: ok|FAILED. {counts}[; finished in {suite time}]\n\n"
void put_result_line(ReportOutput& out, bool colour_on, const RunState& state);

}  // namespace testrun
