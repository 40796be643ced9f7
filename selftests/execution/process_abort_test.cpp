// Abort paths that end the whole process, each run in a child process.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "selftests/support/child_process.hpp"

namespace {

using selftest::environment_with;
using selftest::mask_thread_ids;
using selftest::run_child;

// Ends the abort message when the backtrace setting is absent or "0".
constexpr const char* NOTE =
    "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";

// Drops the variable from the child's environment, so a value set where the tests run cannot
// change the expected text.
auto quiet_env() {
  return environment_with({}, {"TESTRUN_BACKTRACE"});
}

TEST(ProcessAbort, TerminateInATestDumpsItsOutputThenReports) {
  const auto child = run_child(ABORT_PROBE, {"terminate"}, quiet_env());
  EXPECT_EQ(child.out, "printed before");
  EXPECT_EQ(mask_thread_ids(child.err),
            std::string("\nthread 'terminate_test' (TID) panicked at probe.cpp:10:4:\n"
                        "terminate called without an active exception\n") +
                NOTE);
  EXPECT_EQ(child.term_signal, SIGABRT);
}

// The message is the what() text of the exception. The thread has neither a test name nor a known
// position, so placeholders stand in for both.
TEST(ProcessAbort, ExceptionEscapingAPlainThreadEndsTheProcess) {
  const auto child = run_child(ABORT_PROBE, {"escape"}, quiet_env());
  EXPECT_EQ(child.out, "");  // a plain std::thread does not inherit the test's capture
  EXPECT_EQ(mask_thread_ids(child.err),
            std::string("\nthread '<unnamed>' (TID) panicked at <unknown>:\nescaped\n") + NOTE);
  EXPECT_EQ(child.term_signal, SIGABRT);
}

// Unlike the terminate case, the captured "deep" is not written out, and no position or backtrace
// note follows.
TEST(ProcessAbort, StackOverflowIsNamedAndEndsWithTheFaultStatus) {
  const auto child = run_child(ABORT_PROBE, {"overflow"}, quiet_env());
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(mask_thread_ids(child.err),
            "\nthread 'overflow_test' (TID) has overflowed its stack\n");
  EXPECT_EQ(child.term_signal, SIGSEGV);
}

// No argument selects the probe's abort mode. That abort ends only the test, so its message lands
// in the capture and shows up between the brackets on standard output.
TEST(ProcessAbort, BacktraceSettingChoosesTheShape) {
  const std::string head = "[x\nthread 'abort_test' (TID) panicked at probe.cpp:1:2:\nboom\n";
  const auto off = run_child(ABORT_PROBE, {}, environment_with({{"TESTRUN_BACKTRACE", "0"}}));
  EXPECT_EQ(mask_thread_ids(off.out), head + NOTE + "] failed=yes\n");

  const auto short_trace =
      run_child(ABORT_PROBE, {}, environment_with({{"TESTRUN_BACKTRACE", "1"}}));
  // regex_match has to cover the whole output, and the repeated group demands at least one
  // numbered frame.
  const std::regex short_shape(
      "\\[x\nthread 'abort_test' \\(TID\\) panicked at probe.cpp:1:2:\nboom\n"
      "stack backtrace:\n(   *\\d+: [^\n]+\n)+"
      "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose "
      "backtrace.\n\\] failed=yes\n");
  EXPECT_TRUE(std::regex_match(mask_thread_ids(short_trace.out), short_shape)) << short_trace.out;
  // The short form leaves out the runner's own reporting frames, whereas the full form below still
  // shows abort_test.
  EXPECT_EQ(short_trace.out.find("testrun::report_abort"), std::string::npos);

  const auto full = run_child(ABORT_PROBE, {}, environment_with({{"TESTRUN_BACKTRACE", "full"}}));
  const std::regex full_shape(
      "\\[x\nthread 'abort_test' \\(TID\\) panicked at probe.cpp:1:2:\nboom\n"
      "stack backtrace:\n(   *\\d+: 0x[0-9a-f]+ - [^\n]+\n)+\\] failed=yes\n");
  EXPECT_TRUE(std::regex_match(mask_thread_ids(full.out), full_shape)) << full.out;
  EXPECT_NE(full.out.find("testrun::abort_test"), std::string::npos);
}

}  // namespace
