// The hook suite under hostile settings: a tiny worker stack, a sibling named without a
// slash, fail-fast with checks still running. The verdict must stay true and nothing may
// be left in the temporary directory.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the suite with `dir` as its working directory.
SuiteRun run_in(const std::string& dir, const std::vector<std::string>& args,
                const Settings& settings) {
  std::vector<std::string> sh_args{"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir,
                                   AUTO_PICK_PATH};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  return run_suite_binary("/bin/sh", sh_args, settings);
}

const std::string CLEAN_STARTUP = "emits_auto_pick_on_clean_startup";

TEST(AutoPickHostile, ChecksPassWithTheSmallestStackSetting) {
  for (const std::string size : {"16384", "1"}) {
    const SuiteRun run = run_suite_binary(
        AUTO_PICK_PATH, {}, {{"TESTRUN_BIN_vesk", VESK_PATH}, {"TESTRUN_MIN_STACK", size}});
    EXPECT_EQ(run.err, "") << size;
    EXPECT_EQ(run.status, 0) << size;
    EXPECT_EQ(split_parallel_report(run.out).rest, summary("ok", 4, 0, 0, 0)) << size;
  }
}

// A stack size too large for the address space to hold with its guard: the thread start
// fails as the system refuses it, reported as such, instead of a thread started on a
// wrapped-around stack that faulted before any test (supervised or not).
TEST(AutoPickHostile, StackSettingPastTheAddressSpaceFailsTheSpawn) {
  for (const bool supervised : {true, false}) {
    Settings settings{{"TESTRUN_BIN_vesk", VESK_PATH},
                      {"TESTRUN_MIN_STACK", "18446744073709551615"}};
    if (!supervised)
      settings["TESTRUN_NO_SUPERVISION"] = "1";
    expect_whole_text(AUTO_PICK_PATH,
                      WholeTextCase{supervised ? "supervised" : "unsupervised",
                                    {"--test-threads=1"},
                                    settings,
                                    "\nrunning 4 tests\ntest "
                                    "coexists_with_morvantel_reorientation_on_clear ... ",
                                    "\nthread 'main' (TID) panicked at "
                                    "runner/execution/start_test.cpp:210:13:\nfailed to spawn "
                                    "thread to run test: Invalid argument\nnote: run with "
                                    "`TESTRUN_BACKTRACE=1` environment variable to display a "
                                    "backtrace\n",
                                    101});
  }
}

// A thread count far past the tests (the largest the option takes) runs them as any count
// above their number does, supervised or not, on fresh or reused threads, in the option
// and in the setting.
TEST(AutoPickHostile, ChecksPassWithTheLargestThreadCount) {
  const std::string largest = "18446744073709551615";
  for (const auto& [supervised, reused] :
       {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
    Settings settings{{"TESTRUN_BIN_vesk", VESK_PATH}};
    if (!supervised)
      settings["TESTRUN_NO_SUPERVISION"] = "1";
    if (reused)
      settings["TESTRUN_REUSE_THREADS"] = "1";
    for (const bool by_option : {true, false}) {
      std::vector<std::string> args;
      if (by_option)
        args.push_back("--test-threads=" + largest);
      else
        settings["TESTRUN_THREADS"] = largest;
      const SuiteRun run = run_suite_binary(AUTO_PICK_PATH, args, settings);
      const std::string where = (supervised ? "supervised, " : "unsupervised, ") +
                                std::string(reused ? "reused, " : "") +
                                std::string(by_option ? "option" : "setting");
      EXPECT_EQ(run.err, "") << where;
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_EQ(split_parallel_report(run.out).rest, summary("ok", 4, 0, 0, 0)) << where;
    }
  }
}

// A worker stack below what the frame needs to report an abort is raised to that need:
// the full backtrace of an abort fits, and the run reports instead of overflowing.
TEST(AutoPickHostile, TooSmallStackSettingIsRaisedForTheFramesOwnWork) {
  const SuiteRun run = run_suite_binary(
      DEMO_SUITE_PATH, {"--test-threads=1", "--exact", "basics::fails_by_aborting"},
      {{"TESTRUN_MIN_STACK", "16384"}, {"TESTRUN_BACKTRACE", "full"}});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(run.out.ends_with("\nfailures:\n    basics::fails_by_aborting\n" +
                                summary("FAILED", 0, 1, 0, 11)))
      << run.out;
}

// The shipped suite may be linked statically, with no dynamic linker to name functions:
// a backtrace still names the check that failed and the frame's own functions.
TEST(AutoPickHostile, BacktraceOfTheSuiteNamesItsFunctions) {
  const SuiteRun run =
      run_suite_binary(AUTO_PICK_PATH, {"--exact", CLEAN_STARTUP},
                       {{"TESTRUN_BIN_vesk", SIBLING_SILENT_FAILURE}, {"TESTRUN_BACKTRACE", "1"}});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find("stack backtrace:\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(": testrun::emits_auto_pick_on_clean_startup()\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(": testrun::(anonymous namespace)::run_as_worker("), std::string::npos)
      << run.out;
}

// The path that was checked is the program that starts: a name without a slash means the
// file in the working directory, never a namesake on PATH.
TEST(AutoPickHostile, SiblingNamedWithoutSlashStartsFromTheWorkingDirectory) {
  const ScratchDir dir;
  fs::copy_file(VESK_PATH, dir.path() + "/vesk");
  const SuiteRun run =
      run_in(dir.path(), {"--exact", CLEAN_STARTUP}, {{"TESTRUN_BIN_vesk", "vesk"}});
  EXPECT_EQ(run.out,
            "\nrunning 1 test\ntest " + CLEAN_STARTUP + " ... ok\n" + summary("ok", 1, 0, 0, 3));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(AutoPickHostile, SiblingNamedLikeASystemCommandIsTheCheckedFile) {
  const ScratchDir dir;
  fs::copy_file(SIBLING_SILENT_FAILURE, dir.path() + "/true");
  const SuiteRun run =
      run_in(dir.path(), {"--exact", CLEAN_STARTUP}, {{"TESTRUN_BIN_vesk", "true"}});
  EXPECT_EQ(run.out, "\nrunning 1 test\ntest " + CLEAN_STARTUP +
                         " ... FAILED\n\nfailures:\n\n---- " + CLEAN_STARTUP +
                         " stdout ----\n\nthread '" + CLEAN_STARTUP +
                         "' (TID) panicked at tests/auto_pick_integration.cpp:155:5:\n"
                         "vesk plugin-session-start exited non-zero: "
                         "status=ExitStatus(ExitStatus(3)) stderr=could not open the session "
                         "store\n\n" +
                         BACKTRACE_NOTE + "\n\nfailures:\n    " + CLEAN_STARTUP + "\n" +
                         summary("FAILED", 0, 1, 0, 3));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

// Fail-fast ends the run while other checks may hold a temporary home: none survives.
TEST(AutoPickHostile, FailFastLeavesNoTemporaryHome) {
  const ScratchDir tmp;
  for (int round = 0; round < 5; ++round) {
    const SuiteRun run = run_suite_binary(AUTO_PICK_PATH, {Z, "--fail-fast", "--test-threads=4"},
                                          {{"TESTRUN_EXPERIMENTAL", "1"},
                                           {"TESTRUN_BIN_vesk", SIBLING_SILENT_FAILURE},
                                           {"TMPDIR", tmp.path()}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(tmp.entries(), 0u) << "round " << round;
  }
}

// A caller that ignores SIGCHLD hands that on across exec, and the system would then reap
// every sibling itself: each wait would fail with "No child processes". The run sets it
// back, supervised or not.
TEST(AutoPickHostile, InheritedIgnoredChildSignalIsReset) {
  const std::string tests =
      "test coexists_with_morvantel_reorientation_on_clear ... ok\n"
      "test emits_auto_pick_on_clean_startup ... ok\n"
      "test rejects_mireth_wrapper_agent_type ... ok\n"
      "test rejects_silently_when_handoff_child ... ok\n";
  for (const std::string supervision : {"0", "1"}) {
    const SuiteRun run = run_suite_binary(
        "/bin/bash", {"-c", "trap '' CHLD; exec \"$0\" \"$@\"", AUTO_PICK_PATH, "--test-threads=1"},
        {{"TESTRUN_BIN_vesk", VESK_PATH}, {"TESTRUN_NO_SUPERVISION", supervision}});
    EXPECT_EQ(run.out, "\nrunning 4 tests\n" + tests + summary("ok", 4, 0, 0, 0)) << supervision;
    EXPECT_EQ(run.err, "") << supervision;
    EXPECT_EQ(run.status, 0) << supervision;
  }
}

// A run killed outright (`timeout -s KILL`: the whole group, supervisor and test process
// at once) leaves nobody to clean up. The sibling dies with the thread that started it,
// and the home it was given is removed by the next run in the same TMPDIR; the home of a
// run that still lives is never touched.
TEST(AutoPickHostile, RunKilledOutrightLeavesNothingBehindForLong) {
  using namespace std::chrono_literals;
  const ScratchDir tmp;
  const ScratchDir outputs;
  // Starts a run whose check waits for a sibling that never exits; returns the run's pid
  // and the sibling's, once the home is made and the sibling runs.
  const auto start_hanging = [&](pid_t& run, pid_t& sibling) {
    ASSERT_EQ(
        selftest::spawn_to_files(
            run, AUTO_PICK_PATH, {"--exact", CLEAN_STARTUP},
            clean_environment({{"TESTRUN_BIN_vesk", SIBLING_NEVER_EXITS}, {"TMPDIR", tmp.path()}}),
            outputs.path() + "/out", outputs.path() + "/err", /*own_group=*/true),
        0);
    sibling = 0;
    for (auto waited = 0ms; waited < 20s && sibling == 0; waited += 10ms) {
      for (const pid_t test_process : selftest::children_of(run)) {
        for (const pid_t child : selftest::children_of(test_process))
          sibling = child;
      }
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(sibling, 0) << "the sibling never started";
  };
  const auto kill_outright = [](pid_t run, pid_t sibling) {
    ::kill(-run, SIGKILL);
    selftest::ChildResult killed;
    selftest::wait_child(run, killed);
    EXPECT_EQ(killed.term_signal, SIGKILL);
    EXPECT_TRUE(selftest::gone_within(sibling, 5s)) << "the sibling outlived its run";
  };
  const auto run_one_check = [&] {
    const SuiteRun run =
        run_suite_binary(AUTO_PICK_PATH, {"--exact", "rejects_mireth_wrapper_agent_type"},
                         {{"TESTRUN_BIN_vesk", VESK_PATH}, {"TMPDIR", tmp.path()}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  };

  pid_t first = 0;
  pid_t first_sibling = 0;
  start_hanging(first, first_sibling);
  kill_outright(first, first_sibling);
  const std::vector<std::string> left = tmp.names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".tmp") && left[0].size() == 10) << left[0];

  // A live run sweeps what the dead one left, and a run beside it leaves its home alone.
  pid_t second = 0;
  pid_t second_sibling = 0;
  start_hanging(second, second_sibling);
  const std::vector<std::string> live = tmp.names();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_NE(live, left);
  run_one_check();
  EXPECT_EQ(tmp.names(), live);

  kill_outright(second, second_sibling);
  run_one_check();
  EXPECT_EQ(tmp.entries(), 0u);
}

}  // namespace
}  // namespace e2e
