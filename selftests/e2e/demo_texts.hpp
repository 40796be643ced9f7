#pragma once

// Pieces of the demo suite's console report that several cases share, with thread ids and
// times masked as e2e::mask_varying does.
#include <string>

namespace e2e {

// Only the first abort of a process carries it.
inline const std::string BACKTRACE_NOTE =
    "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";

inline std::string fails_by_aborting_block(bool with_note) {
  return "---- basics::fails_by_aborting stdout ----\n"
         "ab\n"
         "thread 'basics::fails_by_aborting' (TID) panicked at demo/demo_suite.cpp:43:5:\n"
         "boom\n" +
         (with_note ? BACKTRACE_NOTE : "") + "\n";
}

inline std::string aborts_with_wrong_text_block(bool with_note) {
  return "---- expected::aborts_with_wrong_text stdout ----\n"
         "\n"
         "thread 'expected::aborts_with_wrong_text' (TID) panicked at demo/demo_suite.cpp:59:7:\n"
         "haystack\n" +
         (with_note ? BACKTRACE_NOTE : "") +
         "note: panic did not contain expected string\n"
         "      panic message: \"haystack\"\n"
         " expected substring: \"needle\"\n";
}

inline const std::string DOES_NOT_ABORT_BLOCK =
    "---- expected::does_not_abort stdout ----\n"
    "note: test did not panic as expected at demo/demo_suite.cpp:62:4\n";

// The closing line of a pretty or terse report; `verdict` is "ok" or "FAILED".
inline std::string summary(const std::string& verdict, int passed, int failed, int ignored,
                           int filtered_out) {
  return "\ntest result: " + verdict + ". " + std::to_string(passed) + " passed; " +
         std::to_string(failed) + " failed; " + std::to_string(ignored) + " ignored; 0 measured; " +
         std::to_string(filtered_out) + " filtered out; finished in #.##s\n\n";
}

}  // namespace e2e
