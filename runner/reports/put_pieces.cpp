/*
 * Writes the pieces that console lines are made of. put_lead_in builds its whole text first and
 * passes it to put_text, so it goes out in one write.
 */
#include "runner/reports/put_pieces.hpp"

#include <string>

namespace testrun {
namespace {

// The mode shown for a test that is not ignored; empty when it has none.
std::string_view test_mode(const TestDescriptor& test) {
  // The first match wins: a test that is expected to fail and also has no_run set shows "should
  // panic".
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
    terminal->reset();
  } else {
    out.write(word);
  }
  out.flush();
}

void put_lead_in(ReportOutput& out, const TestDescriptor& test, std::size_t pad_width) {
  std::string text = "test " + test.name;
  // The comparison also keeps the unsigned subtraction from wrapping: with a width of 10, a name
  // of 4 bytes gets 6 spaces and one of 12 gets none.
  if (test.pad_name && test.name.size() < pad_width) {
    text.append(pad_width - test.name.size(), ' ');
  }
  const std::string_view mode = test.ignore ? std::string_view{} : test_mode(test);
  if (!mode.empty()) {
    text += " - ";
    text += mode;
  }
  text += " ... ";
  put_text(out, text);
}

}  // namespace testrun
