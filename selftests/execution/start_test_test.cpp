/*
 * Runs small descriptors through start_test and checks the outcome, the captured bytes and the
 * timing that come back. A descriptor built by make_test goes to start_test, which answers through
 * a completion channel and returns a handle when there is a worker to finish; the tests receive
 * the result first and finish the worker after it. The fixture routes the streams around each test
 * and resets the process-wide record of the first abort, so an expected text can say exactly which
 * abort carries NOTE. Thread ids vary between runs, so they are masked to TID before texts are
 * compared.
 */
#include "runner/execution/start_test.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "runner/execution/abort.hpp"
#include "runner/execution/capture_streams.hpp"
#include "runner/execution/report_abort.hpp"
#include "runner/execution/thread_helper.hpp"
#include "runner/execution/thread_identity.hpp"
#include "selftests/support/child_process.hpp"

namespace testrun {
namespace {

constexpr const char* NOTE =
    "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";

TestDescriptor make_test(std::string name, TestBody body) {
  TestDescriptor test;
  test.name = std::move(name);
  // An abort raised without a source site of its own is reported at this path, line and column,
  // which is why the exception tests expect start_test_test.cpp:1:1.
  test.source_path = "selftests/execution/start_test_test.cpp";
  test.start_line = 1;
  test.start_col = 1;
  // The kind selects which pair of time limits applies; the timed test below relies on Unit being
  // the first pair.
  test.kind = TestKind::Unit;
  test.body = std::move(body);
  return test;
}

// Runs one test through start_test and returns its result with the worker joined.
CompletedTest run_one(TestDescriptor test, RunOptions options = {}) {
  // The index 3 passed below is arbitrary but fixed: PassingSilentTestHasEmptyOutput expects it
  // back as run_index.
  auto channel = std::make_shared<CompletionChannel>();
  auto handle = start_test(options, false, 3, std::move(test), channel);
  CompletedTest result = channel->receive();
  // The handle is empty when no thread was started, as for an ignored test, so it must be checked
  // before it is dereferenced.
  if (handle)
    finish_worker(*handle);
  return result;
}

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_stream_dispatch();
    // Without the reset, only the first aborting test in the whole binary would see NOTE, and the
    // expected texts would depend on test order.
    reset_first_abort_for_testing();
  }
  void TearDown() override { remove_stream_dispatch(); }
};

TEST_F(StartTest, PassingSilentTestHasEmptyOutput) {
  const CompletedTest result = run_one(make_test("quiet", [] { return TestResult{}; }));
  EXPECT_EQ(result.run_index, 3u);
  EXPECT_EQ(result.descriptor.name, "quiet");
  EXPECT_EQ(result.outcome, TestOutcome::ok());
  EXPECT_EQ(result.captured_output.str(), "");
  // The default options set no time limits, so no duration is reported.
  EXPECT_FALSE(result.exec_time.has_value());
}

// Four writes alternate between the C++ and C interfaces and between the two streams, and "ab1c"
// shows them sharing one buffer in the order written. The message opens with its own newline,
// which ends that partial line; with no output before it, the text starts with an empty line.
TEST_F(StartTest, CapturesBothStreamsThenTheAbortMessage) {
  const CompletedTest result = run_one(make_test("prints_then_fails", []() -> TestResult {
    std::cout << "a";
    std::fputs("b", stderr);
    std::printf("%d", 1);
    std::cerr << "c";
    abort_test("boom", SourceSite{"x.cpp", 7, 9});
  }));
  EXPECT_EQ(result.outcome, TestOutcome::failed());
  EXPECT_EQ(
      selftest::mask_thread_ids(result.captured_output.str()),
      std::string("ab1c\nthread 'prints_then_fails' (TID) panicked at x.cpp:7:9:\nboom\n") + NOTE);
}

TEST_F(StartTest, OnlyTheFirstAbortOfTheProcessCarriesTheNote) {
  // A factory rather than one descriptor, since run_one takes its descriptor by value and each run
  // gets a new one.
  const auto failing = [] { return make_test("f", []() -> TestResult { abort_test("x"); }); };
  const std::string first = run_one(failing()).captured_output.str();
  const std::string second = run_one(failing()).captured_output.str();
  EXPECT_TRUE(first.ends_with(NOTE));
  EXPECT_EQ(second.find("note:"), std::string::npos);
}

TEST_F(StartTest, ExceptionsEscapingTheBodyAreAborts) {
  const CompletedTest by_std = run_one(
      make_test("throws", []() -> TestResult { throw std::runtime_error("disk on fire"); }));
  EXPECT_EQ(by_std.outcome, TestOutcome::failed());
  EXPECT_EQ(selftest::mask_thread_ids(by_std.captured_output.str()),
            std::string("\nthread 'throws' (TID) panicked at "
                        "selftests/execution/start_test_test.cpp:1:1:\ndisk on fire\n") +
                NOTE);

  // An int carries no text to search for "x", so the expected failure is not met: the outcome
  // names the type found, while the printed message only says the payload is not text. NOTE is
  // absent here because the exception above was already the first abort since SetUp.
  TestDescriptor expects = make_test("throws_int", []() -> TestResult { throw 42; });
  expects.expected_failure = ExpectedFailure::with_message("x");
  const CompletedTest by_int = run_one(std::move(expects));
  EXPECT_EQ(by_int.outcome, TestOutcome::failed_with_message(
                                "expected panic with string value,\n found non-string value: "
                                "`exception of type int`\n     expected substring: \"x\""));
  EXPECT_EQ(selftest::mask_thread_ids(by_int.captured_output.str()),
            "\nthread 'throws_int' (TID) panicked at "
            "selftests/execution/start_test_test.cpp:1:1:\nnon-text abort payload\n");
}

// The outcome carries no message of its own; the reason stands in the captured output,
// where every report shows it.
TEST_F(StartTest, FailureTextReturnedByBodyFailsWithTheReasonInItsOutput) {
  // The newline before the reason ends the unfinished line "printed ". NOTE does not appear
  // although no abort came before, so a returned failure is not reported the way an abort is.
  const CompletedTest result = run_one(make_test("returns_text", [] {
    std::cout << "printed ";
    return TestResult{"bad status"};
  }));
  EXPECT_EQ(result.outcome, TestOutcome::failed());
  EXPECT_EQ(result.captured_output.str(), "printed \nthe test returned a failure:\nbad status\n");
}

TEST_F(StartTest, ThreadsStartedThroughTheHelperPrintIntoTheTest) {
  const CompletedTest result = run_one(make_test("spawns", [] {
    std::cout << "parent ";
    // Each helper is joined before the next write, which fixes the order of the pieces. The
    // helper's abort is the first since SetUp, so NOTE lands in the middle of the output and
    // "done" follows its final newline directly.
    spawn_thread([] { std::cout << "child "; }).join();
    spawn_thread([]() { abort_test("child failed", SourceSite{"c.cpp", 1, 2}); }).join();
    std::cout << "done";
    return TestResult{};
  }));
  EXPECT_EQ(result.outcome, TestOutcome::ok());  // a helper thread's abort fails nothing
  EXPECT_EQ(selftest::mask_thread_ids(result.captured_output.str()),
            std::string("parent child \nthread '<unnamed>' (TID) panicked at c.cpp:1:2:\n"
                        "child failed\n") +
                NOTE + "done");
}

// Every C stdio writer lands in the test's output with the bytes and the order it wrote,
// formatted text longer than a line buffer and writes of nothing included.
TEST_F(StartTest, EveryStdioWriterIsCaptured) {
  const std::string long_text(3000, 'x');
  // Capturing by reference works because run_one has the body's result before it returns, while
  // long_text is still alive.
  const CompletedTest result = run_one(make_test("stdio", [&long_text] {
    std::printf("[%s]", long_text.c_str());
    std::fprintf(stderr, "%d|", 7);
    std::fputs("fputs|", stdout);
    std::puts(long_text.c_str());
    std::puts("puts");
    std::fwrite("fwrite|", 1, 7, stderr);
    // An element size of 0 makes this a write of no bytes, so "never" must not show up; the empty
    // "%s" further down is the formatted counterpart.
    std::fwrite("never", 0, 5, stdout);
    std::fputc('c', stdout);
    std::putc('p', stderr);
    std::putchar('\n');
    std::fprintf(stdout, "%s", "");
    return TestResult{};
  }));
  EXPECT_EQ(result.captured_output.str(),
            "[" + long_text + "]7|fputs|" + long_text + "\nputs\nfwrite|cp\n");
}

TEST_F(StartTest, ConcurrentTestsNeverMixTheirOutput) {
  auto channel = std::make_shared<CompletionChannel>();
  std::vector<std::optional<WorkerHandle>> handles;
  for (std::size_t i = 0; i < 4; ++i) {
    const char letter = static_cast<char>('a' + i);
    // Handles are stored in index order, so handles[run_index] is the worker of the result just
    // received, whichever finishes first.
    handles.push_back(start_test({}, false, i,
                                 make_test(std::string(1, letter),
                                           [letter] {
                                             for (int k = 0; k < 2000; ++k) {
                                               if (k % 2 == 0) {
                                                 // Even rounds use the C++ stream and odd ones C
                                                 // stdio, 1000 letters each, so both routes are
                                                 // exercised while the four workers overlap.
                                                 std::cout << letter;
                                               } else {
                                                 std::putchar(letter);
                                               }
                                             }
                                             return TestResult{};
                                           }),
                                 channel));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    CompletedTest result = channel->receive();
    // Results arrive in any order, so the letter comes from the result: run_index 2 must hold 2000
    // times 'c'.
    const char letter = static_cast<char>('a' + result.run_index);
    EXPECT_EQ(result.captured_output.str(), std::string(2000, letter));
    if (handles[result.run_index])
      finish_worker(*handles[result.run_index]);
  }
}

TEST_F(StartTest, LongAbortMessageArrivesWhole) {
  const std::string message(600, 'm');
  const CompletedTest result =
      run_one(make_test("long", [message]() -> TestResult { abort_test(message); }));
  EXPECT_NE(result.captured_output.view().find("panicked at"), std::string::npos);
  // The newlines on both sides show that all 600 characters stand unbroken on one line, neither
  // cut nor split.
  EXPECT_NE(result.captured_output.view().find("\n" + message + "\n"), std::string::npos);
}

TEST_F(StartTest, IgnoredTestsStartNoThread) {
  auto channel = std::make_shared<CompletionChannel>();
  TestDescriptor test = make_test("skipped", []() -> TestResult { abort_test("must not run"); });
  test.ignore = true;
  // No handle comes back, yet a result is still posted, so the receive below does not wait
  // forever. Had the body run, its abort would have given a failed outcome.
  EXPECT_FALSE(start_test({}, false, 0, test, channel).has_value());
  const CompletedTest ignored = channel->receive();
  EXPECT_EQ(ignored.outcome, TestOutcome::ignored());
  EXPECT_FALSE(ignored.exec_time.has_value());

  test.ignore = false;
  EXPECT_FALSE(start_test({}, true, 1, test, channel).has_value());  // forced
  EXPECT_EQ(channel->receive().outcome, TestOutcome::ignored());
}

TEST_F(StartTest, WorkerIsNamedAfterTheTestAndTimedWhenAsked) {
  RunOptions options;
  // Both Unit limits are a single nanosecond, so the 2 ms sleep exceeds them and the outcome
  // becomes time_limit_exceeded although the body returns success.
  options.time_limits = TimeLimitSettings{{Duration(1), Duration(1)},
                                          {std::chrono::seconds(1), std::chrono::seconds(1)},
                                          {std::chrono::seconds(1), std::chrono::seconds(1)},
                                          true};
  const CompletedTest result =
      run_one(make_test("a_rather_long_worker_name",
                        [] {
                          std::cout << current_thread_name();
                          // Linux keeps at most 15 characters and a terminator for a thread name,
                          // so the system shows "a_rather_long_w" while current_thread_name gives
                          // the full name.
                          char os_name[16] = {};
                          pthread_getname_np(pthread_self(), os_name, sizeof os_name);
                          std::cout << "|" << os_name;
                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          return TestResult{};
                        }),
              options);
  EXPECT_EQ(result.captured_output.str(), "a_rather_long_worker_name|a_rather_long_w");
  ASSERT_TRUE(result.exec_time.has_value());
  EXPECT_GE(*result.exec_time, std::chrono::milliseconds(2));
  EXPECT_EQ(result.outcome, TestOutcome::time_limit_exceeded());  // Unit critical is 1 ns here
}

TEST_F(StartTest, WithoutCaptureTheMessageGoesToStandardError) {
  RunOptions options;
  options.no_capture = true;
  ::testing::internal::CaptureStderr();
  const CompletedTest result = run_one(make_test("loud",
                                                 []() -> TestResult {
                                                   std::cerr << "e";
                                                   abort_test("boom", SourceSite{"y.cpp", 1, 1});
                                                 }),
                                       options);
  // Read only after run_one has finished the worker, so that the abort message has been written by
  // then. The same text as in a captured run is expected, only on the real stream, and
  // captured_output stays empty.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.captured_output.str(), "");
  EXPECT_EQ(selftest::mask_thread_ids(err),
            std::string("e\nthread 'loud' (TID) panicked at y.cpp:1:1:\nboom\n") + NOTE);
}

}  // namespace
}  // namespace testrun
