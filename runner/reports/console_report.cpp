/*
 * Builds and writes the pieces of a readable test report: test lines, notices, result sections and
 * the closing summary. Some functions only return a finished string for the caller to write; those
 * starting with put_ write to a ReportOutput and flush. ConsoleLine holds its flush back until
 * finish(), so a line built with it has to end with that call.
 */
#include "runner/reports/console_report.hpp"

#include <algorithm>

#include "runner/core/time_limits.hpp"
#include "runner/core/utf8.hpp"
#include "runner/reports/seconds_text.hpp"
#include "runner/terminal/colour_terminal.hpp"

namespace testrun {
namespace {

// The mode shown for a test that is not ignored; empty when it has none.
std::string_view test_mode(const TestDescriptor& test) {
  // The order decides when several flags are set: a test expected to fail that is also not to be
  // run shows "should panic".
  if (test.expected_failure.kind != ExpectedFailure::Kind::No)
    return "should panic";
  if (test.compile_fail)
    return "compile fail";
  if (test.no_run)
    return "compile";
  return {};
}

}  // namespace

void put_text(ReportOutput& out, std::string_view text) {
  out.write(text);
  out.flush();
}

void put_word(ReportOutput& out, bool colour_on, std::string_view word, std::uint32_t colour) {
  ColourTerminal* terminal = out.terminal();
  if (terminal != nullptr && colour_on) {
    terminal->set_foreground(colour);
    terminal->write(word);
    // Reset before anything else is written, or the colour would run on into the text that
    // follows.
    terminal->reset();
  } else {
    out.write(word);
  }
  out.flush();
}

std::string lead_in_text(const TestDescriptor& test, std::size_t pad_width) {
  std::string text = "test " + test.name;
  // The size check also guards the unsigned subtraction: a 12-byte name against a width of 8 would
  // wrap to a huge count. A 4-byte name and a width of 10 add 6 spaces.
  if (test.pad_name && test.name.size() < pad_width) {
    text.append(pad_width - test.name.size(), ' ');
  }
  // Being ignored hides the mode, so an ignored test that should panic reads just "test name ...
  // ".
  const std::string_view mode = test.ignore ? std::string_view{} : test_mode(test);
  if (!mode.empty()) {
    text += " - ";
    text += mode;
  }
  text += " ... ";
  return text;
}

void put_lead_in(ReportOutput& out, const TestDescriptor& test, std::size_t pad_width) {
  put_text(out, lead_in_text(test, pad_width));
}

// Colour switched off and an output without a terminal both end up as null, which leaves word() a
// single check.
ConsoleLine::ConsoleLine(ReportOutput& out, bool colour_on)
    : out_(out), terminal_(colour_on ? out.terminal() : nullptr) {}

void ConsoleLine::text(std::string_view text) {
  gathered_ += text;
}

void ConsoleLine::word(std::string_view word, std::uint32_t colour) {
  if (terminal_ == nullptr) {
    gathered_ += word;
    return;
  }
  // Plain text gathered so far goes out first; otherwise the coloured word would overtake the text
  // it follows.
  if (!gathered_.empty()) {
    out_.write(gathered_);
    gathered_.clear();
  }
  terminal_->set_foreground(colour);
  terminal_->write(word);
  terminal_->reset();
}

void ConsoleLine::finish() {
  if (!gathered_.empty())
    out_.write(gathered_);
  gathered_.clear();
  // Flushed even when nothing was gathered, since the line may have ended with a coloured word
  // that word() wrote without a flush.
  out_.flush();
}

std::string discovered_line(std::string_view name, std::string_view kind_word) {
  std::string line(name);
  line += ": ";
  line += kind_word;
  line += '\n';
  return line;
}

std::string running_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning " + std::to_string(test_count);
  line += test_count == 1 ? " test" : " tests";
  if (shuffle_seed)
    line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  line += '\n';
  return line;
}

std::string long_running_line(std::string_view name, Duration notice) {
  std::string line = "test ";
  line += name;
  line += " has been running for over ";
  line += shortest_seconds_text(notice);
  line += notice == std::chrono::seconds(1) ? " second\n" : " seconds\n";
  return line;
}

void put_section(ReportOutput& out, const std::vector<RunState::Entry>& entries,
                 std::string_view label) {
  const std::string heading = "\n" + std::string(label) + ":\n";
  put_text(out, heading);

  // Small outputs are gathered into writes of about GATHER_LIMIT bytes; a large one is
  // written where it lies, so that the report holds no second copy of it (valid UTF-8,
  // the usual case, needs none), nor of many small ones together.
  constexpr std::size_t GATHER_LIMIT = 64 * 1024;
  // Views into the entries, which stay unchanged during the call; sorting them later leaves the
  // list order of the entries alone.
  std::vector<std::string_view> names;
  std::string block;
  bool any_output = false;
  for (const auto& [test, output] : entries) {
    // Recorded before the check for output, so that silent tests still appear in the name list.
    names.push_back(test.name);
    if (output.empty())
      continue;
    // Checked before an entry is added, so a block may pass the limit by that entry's text.
    if (block.size() >= GATHER_LIMIT) {
      put_text(out, block);
      block.clear();
    }
    // One blank line sets the outputs off from the heading; a section without output gets none.
    if (!any_output) {
      block += '\n';
      any_output = true;
    }
    block += "---- " + test.name + " stdout ----\n";
    if (output.size() < GATHER_LIMIT) {
      block += decode_utf8_lossy(output);
    } else {
      // The block now ends with this test's own header line, which has to precede the output
      // written directly.
      put_text(out, block);
      block.clear();
      if (is_valid_utf8(output))
        put_text(out, output);
      else
        put_text(out, decode_utf8_lossy(output));
    }
    // Ends both cases; after a large output this newline is the start of the next block.
    block += '\n';
  }
  if (!block.empty())
    put_text(out, block);

  put_text(out, heading);
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    put_text(out, "    " + std::string(name) + "\n");
  }
}

void put_result_line(ReportOutput& out, bool colour_on, const RunState& state) {
  // Gets a line of its own ahead of the verdict because the counts below have no figure for it.
  if (state.unowned_failures != 0) {
    put_text(out, "\nfailed on threads no test owns: " + std::to_string(state.unowned_failures) +
                      " (written to standard error)\n");
  }
  put_text(out, "\ntest result: ");
  if (state.all_passed()) {
    put_word(out, colour_on, "ok", colour::GREEN);
  } else {
    put_word(out, colour_on, "FAILED", colour::RED);
  }
  put_text(out, ". " + std::to_string(state.passed) + " passed; " + std::to_string(state.failed) +
                    " failed; " + std::to_string(state.ignored) + " ignored; " +
                    std::to_string(state.measured) + " measured; " +
                    std::to_string(state.filtered_out) + " filtered out");
  if (state.exec_time)
    put_text(out, "; finished in " + suite_time_text(*state.exec_time));
  put_text(out, "\n\n");
}

}  // namespace testrun
