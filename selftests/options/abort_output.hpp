#pragma once

#include <regex>
#include <string>

namespace testrun::selftest {

// Standard error of a process that ended by an abort of its main thread, with the thread id
// and the line and column of the abort site replaced by TID, LINE and COL.
inline std::string normalise_abort(const std::string& stderr_text) {
  static const std::regex site(R"(\(\d+\) panicked at ([^:\n]+):\d+:\d+:)");
  return std::regex_replace(stderr_text, site, "(TID) panicked at $1:LINE:COL:");
}

inline std::string expected_abort(const std::string& file, const std::string& message) {
  return "\nthread 'main' (TID) panicked at " + file + ":LINE:COL:\n" + message +
         "\nnote: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";
}

}  // namespace testrun::selftest
