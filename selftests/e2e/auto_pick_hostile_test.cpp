// The hook suite under hostile settings: a tiny worker stack, a sibling named without a
// slash, fail-fast with checks still running. The verdict must stay true and nothing may
// be left in the temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/parallel_report.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"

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

}  // namespace
}  // namespace e2e
