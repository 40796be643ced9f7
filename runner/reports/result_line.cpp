/*
 * Writes the closing line of a console report from the finished run state: the verdict word, five
 * counts and, if known, the suite time.
 */
#include "runner/reports/result_line.hpp"

#include <string>

#include "runner/terminal/colour_terminal.hpp"
#include "runner/reports/put_pieces.hpp"
#include "runner/reports/seconds_text.hpp"

namespace testrun {

void put_result_line(ReportOutput& out, bool colour_on, const RunState& state) {
  put_text(out, "\ntest result: ");
  if (state.failed == 0) {
    put_word(out, colour_on, "ok", colour::GREEN);
  } else {
    put_word(out, colour_on, "FAILED", colour::RED);
  }
  put_text(out, ". " + std::to_string(state.passed) + " passed; " + std::to_string(state.failed) +
                    " failed; " + std::to_string(state.ignored) + " ignored; " +
                    std::to_string(state.measured) + " measured; " +
                    std::to_string(state.filtered_out) + " filtered out");
  // Without a recorded time the line ends after the filtered-out count; with 1.07 seconds it goes
  // on with "; finished in 1.07s".
  if (state.exec_time)
    put_text(out, "; finished in " + suite_time_text(*state.exec_time));
  put_text(out, "\n\n");
}

}  // namespace testrun
