// Runs with reused worker threads (TESTRUN_REUSE_THREADS): what a test can see differ
// from fresh threads, and what must not (names, stack size, faults named after the test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// The pairs of tests of thread state (selftests/faults/worker_suite.cpp).
const std::vector<std::string> STATE_PAIRS{"signal_mask", "rounding", "fp_trap",  "locale",
                                           "cancel",      "affinity", "alt_stack"};
const int STATE_TESTS = 2 * static_cast<int>(STATE_PAIRS.size());
// The tests of a fixed order on two threads (order::) and of an ended thread (ended::).
const int ORDER_TESTS = 5;
const int ENDED_TESTS = 2;

// A thread-local count outlives a test only on a reused thread; the system name follows
// each test and the stack keeps the size asked for either way.
std::string worker_report(int second_count) {
  return "\nrunning 3 tests\n"
         "test worker::counts_first ... ok\n"
         "test worker::counts_second ... ok\n"
         "test worker::name_stack ... ok\n"
         "\nsuccesses:\n\n"
         "---- worker::counts_first stdout ----\ntests run on this thread: 1\n\n"
         "---- worker::counts_second stdout ----\ntests run on this thread: " +
         std::to_string(second_count) +
         "\n\n"
         "---- worker::name_stack stdout ----\nsystem name: worker::name_st\n"
         "stack: 1048576 bytes\n\n"
         "\nsuccesses:\n"
         "    worker::counts_first\n    worker::counts_second\n    worker::name_stack\n" +
         summary("ok", 3, 0, 0, STATE_TESTS + ORDER_TESTS + ENDED_TESTS);
}

const std::vector<std::string> ONE_THREAD_SHOWN{"--test-threads=1", "--show-output", "worker::"};

class WorkerThreads : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(WorkerThreads, WritesExactly) {
  expect_whole_text(WORKER_SUITE_PATH, GetParam(), {{"TESTRUN_MIN_STACK", "1048576"}});
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkerThreads,
                         ::testing::ValuesIn(std::vector<WholeTextCase>{
                             {"fresh_by_default", ONE_THREAD_SHOWN, {}, worker_report(1), "", 0},
                             {"fresh_with_zero",
                              ONE_THREAD_SHOWN,
                              {{"TESTRUN_REUSE_THREADS", "0"}},
                              worker_report(1),
                              "",
                              0},
                             {"reused_with_one",
                              ONE_THREAD_SHOWN,
                              {{"TESTRUN_REUSE_THREADS", "1"}},
                              worker_report(2),
                              "",
                              0},
                             {"reused_with_any_other_value",
                              ONE_THREAD_SHOWN,
                              {{"TESTRUN_REUSE_THREADS", "yes"}, {"TESTRUN_NO_SUPERVISION", "1"}},
                              worker_report(2),
                              "",
                              0},
                         }),
                         CaseName());

const std::string SEGV_END = "the test process ended by signal 11 (SIGSEGV)";

// A stack overflow on a worker that ran another test first is named after the test that
// overflowed, supervised or not.
std::string overflow_report(const std::string& faulting, int line) {
  return "\nrunning 2 tests\ntest pass::first ... ok\ntest " + faulting +
         " ... FAILED\n\nfailures:\n\n---- " + faulting + " stdout ----\nnote: " + SEGV_END +
         " while this test ran at selftests/faults/fault_suite.cpp:" + std::to_string(line) +
         ":4\n\nfailures:\n    " + faulting + "\n" + summary("FAILED", 1, 1, 0, 16);
}

std::string overflow_err(const std::string& faulting) {
  return "\nthread '" + faulting + "' (TID) has overflowed its stack\nerror: " + SEGV_END + "\n";
}

class ReusedWorkerFaults : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(ReusedWorkerFaults, WritesExactly) {
  expect_whole_text(FAULT_SUITE_PATH, GetParam(), {{"TESTRUN_REUSE_THREADS", "1"}});
}

INSTANTIATE_TEST_SUITE_P(Overflows, ReusedWorkerFaults,
                         ::testing::ValuesIn(std::vector<WholeTextCase>{
                             {"deep_recursion",
                              {"--test-threads=1", "--exact", "pass::first",
                               "fault::stack_overflow"},
                              {},
                              overflow_report("fault::stack_overflow", 118),
                              overflow_err("fault::stack_overflow"),
                              101},
                             {"frames_skipping_the_guard",
                              {"--test-threads=1", "--exact", "pass::first", "stack::big_frames"},
                              {},
                              overflow_report("stack::big_frames", 168),
                              overflow_err("stack::big_frames"),
                              101},
                         }),
                         CaseName());

// What a test changes on its own thread does not reach the next test on the same worker:
// the second test of each pair finds what a fresh thread has (a floating-point trap left
// behind would end the run at its division).
class ReusedWorkerState : public ::testing::TestWithParam<std::string> {};

TEST_P(ReusedWorkerState, IsFreshForTheNextTest) {
  const std::string prefix = "state::" + GetParam() + "::";
  for (const std::string reuse : {"0", "1"}) {
    const SuiteRun run = run_suite_binary(WORKER_SUITE_PATH, {"--test-threads=1", prefix},
                                          {{"TESTRUN_REUSE_THREADS", reuse}});
    EXPECT_EQ(run.out, "\nrunning 2 tests\ntest " + prefix + "a_changes ... ok\ntest " + prefix +
                           "b_sees_fresh ... ok\n" +
                           summary("ok", 2, 0, 0, STATE_TESTS + ORDER_TESTS + ENDED_TESTS + 1))
        << "reuse " << reuse;
    EXPECT_EQ(run.err, "") << "reuse " << reuse;
    EXPECT_EQ(run.status, 0) << "reuse " << reuse;
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ReusedWorkerState, ::testing::ValuesIn(STATE_PAIRS),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return param_info.param;
                         });

// A test that blocks a signal and ends its thread: the next test, on the worker that
// replaces the ended one, finds the signal mask of a fresh thread.
TEST(ReusedWorkerEnded, TheNextTestStartsFresh) {
  for (const std::string reuse : {"0", "1"}) {
    const SuiteRun run = run_suite_binary(WORKER_SUITE_PATH, {"--test-threads=1", "ended::"},
                                          {{"TESTRUN_REUSE_THREADS", reuse}});
    EXPECT_EQ(run.out,
              "\nrunning 2 tests\ntest ended::a_blocks_and_ends ... FAILED\ntest "
              "ended::b_sees_fresh ... ok\n\nfailures:\n\n---- ended::a_blocks_and_ends "
              "stdout ----\nnote: the test ended its thread before it finished\n\nfailures:\n "
              "   ended::a_blocks_and_ends\n" +
                  summary("FAILED", 1, 1, 0, STATE_TESTS + ORDER_TESTS + 3))
        << "reuse " << reuse;
    EXPECT_EQ(run.err, "") << "reuse " << reuse;
    EXPECT_EQ(run.status, 101) << "reuse " << reuse;
  }
}

// Two workers, whose results come in a fixed order (order::a_waits holds the first worker
// until the second has run the others): reused threads write every format byte for byte
// as fresh threads do, the starts between the results included, supervised or not.
struct OrderCase {
  std::string name;
  std::vector<std::string> args;
};

class ReusedWorkerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReusedWorkerOrder, WritesWhatFreshThreadsWrite) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--test-threads=2", "order::"});
  for (const std::string supervision : {"0", "1"}) {
    Settings settings = UNLOCKED;
    if (supervision == "0")
      settings["TESTRUN_NO_SUPERVISION"] = "1";
    const SuiteRun fresh = run_suite_binary(WORKER_SUITE_PATH, args, settings);
    settings["TESTRUN_REUSE_THREADS"] = "1";
    const SuiteRun reused = run_suite_binary(WORKER_SUITE_PATH, args, settings);
    EXPECT_EQ(reused.out, fresh.out) << "supervised " << supervision;
    EXPECT_EQ(reused.err, fresh.err) << "supervised " << supervision;
    EXPECT_EQ(reused.status, 101) << "supervised " << supervision;
    EXPECT_EQ(fresh.status, 101) << "supervised " << supervision;
    if (GetParam().name == "pretty") {
      // The order the comparison relies on.
      EXPECT_EQ(fresh.out,
                "\nrunning 5 tests\ntest order::b_passes ... ok\ntest order::c_fails ... "
                "FAILED\ntest order::d_last ... ok\ntest order::e_ignored ... ignored, not "
                "today\ntest order::a_waits ... ok\n\nfailures:\n\n---- order::c_fails stdout "
                "----\nfailing\n\nthe test returned a failure:\nit had to\n\n\nfailures:\n    "
                "order::c_fails\n" +
                    summary("FAILED", 3, 1, 1, STATE_TESTS + ENDED_TESTS + 3))
          << "supervised " << supervision;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReusedWorkerOrder,
    ::testing::Values(OrderCase{"pretty", {}}, OrderCase{"show_output", {"--show-output"}},
                      OrderCase{"terse", {"-q"}}, OrderCase{"json", {Z, "--format=json"}},
                      OrderCase{"junit", {Z, "--format=junit"}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

}  // namespace
}  // namespace e2e
