// The hook suite under hostile settings: a tiny worker stack, a sibling named without a
// slash, fail-fast with checks still running. The verdict must stay true and nothing may
// be left in the temporary directory.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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
                                    "runner/execution/start_test.cpp:224:13:\nfailed to spawn "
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

// Too few descriptors for the checks' pipes: every check fails, and no home is left,
// though removing one needs descriptors that the other checks hold at that moment.
TEST(AutoPickHostile, FewDescriptorsLeaveNoHomeBehind) {
  for (const char* limit : {"10", "12", "13"}) {
    SCOPED_TRACE(std::string("RLIMIT_NOFILE ") + limit);
    const ScratchDir tmp;
    // Only the standard descriptors are passed on, so that the limit means the same
    // whatever the caller has open.
    const std::string script =
        "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; "
        "ulimit -n \"$1\" && shift && exec \"$@\"";
    const SuiteRun run =
        run_suite_binary("/bin/bash", {"-c", script, "bash", limit, AUTO_PICK_PATH},
                         {{"TESTRUN_BIN_vesk", VESK_PATH}, {"TMPDIR", tmp.path()}});
    // How each check fails depends on where the descriptors ran out (under a sanitizer
    // its own start-up may be first); that none passes and nothing is left does not.
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find("test result: FAILED. 0 passed;"), std::string::npos) << run.out;
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});
  }
}

// The file process `pid` runs, or "" once it is gone.
std::string program_of(pid_t pid) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : exe.string();
}

// The processes below `run` (children, their children, ...) as they are now.
std::vector<pid_t> descendants_of(pid_t run) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents{run};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const pid_t child : selftest::children_of(parent)) {
      found.push_back(child);
      parents.push_back(child);
    }
  }
  return found;
}

// A run of the clean-startup check with `sibling` for vesk, started in a group of its own
// as `timeout` starts it; once the sibling runs, what the run is made of.
struct HangingRun {
  pid_t run = 0;
  pid_t sibling = 0;                   // also its group
  std::vector<pid_t> suite_processes;  // every process of the suite's own file but `run`
};

void start_hanging(HangingRun& hanging, const std::string& sibling, const std::string& tmp,
                   const std::string& outputs, const Settings& settings = {}) {
  using namespace std::chrono_literals;
  Settings all = settings;
  all["TESTRUN_BIN_vesk"] = sibling;
  all["TMPDIR"] = tmp;
  ASSERT_EQ(selftest::spawn_to_files(hanging.run, AUTO_PICK_PATH, {"--exact", CLEAN_STARTUP},
                                     clean_environment(all), outputs + "/out", outputs + "/err",
                                     /*own_group=*/true),
            0);
  for (auto waited = 0ms; waited < 20s && hanging.sibling == 0; waited += 10ms) {
    // The sibling leads its own group; what it starts is in that group too.
    const std::vector<pid_t> below = descendants_of(hanging.run);
    for (const selftest::ProcessEntry& entry : selftest::process_table()) {
      if (entry.group == entry.pid && std::ranges::find(below, entry.pid) != below.end() &&
          program_of(entry.pid) == sibling)
        hanging.sibling = entry.pid;
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(hanging.sibling, 0) << "the sibling never started";
  for (const pid_t process : descendants_of(hanging.run)) {
    if (program_of(process) == AUTO_PICK_PATH)
      hanging.suite_processes.push_back(process);
  }
}

// SIGKILL to the run's whole group, as `timeout -s KILL` sends it. Every process of the
// run must be gone within a few seconds: until the test process has gone, its home is
// still held, and the next run rightly leaves it alone.
void kill_outright(const HangingRun& hanging) {
  using namespace std::chrono_literals;
  ::kill(-hanging.run, SIGKILL);
  selftest::ChildResult killed;
  selftest::wait_child(hanging.run, killed);
  EXPECT_EQ(killed.term_signal, SIGKILL);
  EXPECT_TRUE(selftest::gone_within(hanging.sibling, 5s)) << "the sibling outlived its run";
  for (const pid_t process : hanging.suite_processes)
    EXPECT_TRUE(selftest::gone_within(process, 5s)) << "process " << process << " outlived its run";
}

void run_one_check(const std::string& tmp) {
  const SuiteRun run =
      run_suite_binary(AUTO_PICK_PATH, {"--exact", "rejects_mireth_wrapper_agent_type"},
                       {{"TESTRUN_BIN_vesk", VESK_PATH}, {"TMPDIR", tmp}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// A run killed outright (`timeout -s KILL`: the whole group, supervisor and test process
// at once) leaves nobody to clean up. The sibling dies with the thread that started it,
// and the home it was given is removed by the next run in the same TMPDIR; the home of a
// run that still lives is never touched.
TEST(AutoPickHostile, RunKilledOutrightLeavesNothingBehindForLong) {
  const ScratchDir tmp;
  const ScratchDir outputs;
  HangingRun first;
  start_hanging(first, SIBLING_NEVER_EXITS, tmp.path(), outputs.path());
  kill_outright(first);
  const std::vector<std::string> left = tmp.names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".tmp") && left[0].size() == 10) << left[0];

  // A live run sweeps what the dead one left (beside its first check), and a run beside
  // it leaves its home alone.
  HangingRun second;
  start_hanging(second, SIBLING_NEVER_EXITS, tmp.path(), outputs.path());
  std::vector<std::string> live = tmp.names();
  for (int poll = 0; poll < 500 && live.size() != 1u; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    live = tmp.names();
  }
  ASSERT_EQ(live.size(), 1u);
  EXPECT_NE(live, left);
  run_one_check(tmp.path());
  EXPECT_EQ(tmp.names(), live);

  kill_outright(second);
  run_one_check(tmp.path());
  EXPECT_EQ(tmp.entries(), 0u);
}

// What the sibling started in its own group goes too when the run is killed outright,
// supervised or not; so does the process that kept the group for it.
TEST(AutoPickHostile, RunKilledOutrightTakesTheSiblingsGroupWithIt) {
  using namespace std::chrono_literals;
  for (const char* supervision : {"0", "1"}) {
    SCOPED_TRACE(std::string("TESTRUN_NO_SUPERVISION=") + supervision);
    const ScratchDir tmp;
    const ScratchDir outputs;
    HangingRun hanging;
    start_hanging(hanging, SIBLING_HANGS_WITH_CHILD, tmp.path(), outputs.path(),
                  {{"TESTRUN_NO_SUPERVISION", supervision}});
    for (auto waited = 0ms; waited < 20s; waited += 10ms) {
      if (selftest::live_group_members(hanging.sibling).size() >= 2)
        break;
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(selftest::live_group_members(hanging.sibling).size(), 2u);
    kill_outright(hanging);
    bool group_gone = false;
    for (auto waited = 0ms; waited < 5s && !group_gone; waited += 10ms) {
      group_gone = selftest::live_group_members(hanging.sibling).empty();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(group_gone) << "the sibling's group outlived its run";
    ::kill(-hanging.sibling, SIGKILL);  // whatever the check found, nothing is left to run
    run_one_check(tmp.path());
    EXPECT_EQ(tmp.entries(), 0u);
  }
}

// The keeper of the siblings' groups, as a process list shows it: named so, started by a
// process of the run.
std::vector<pid_t> keepers_below(pid_t run) {
  const std::vector<pid_t> below = descendants_of(run);
  std::vector<pid_t> found;
  for (const pid_t process : below) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "testrun-keeper" &&
        !selftest::gone_within(process, std::chrono::milliseconds(0)))
      found.push_back(process);
  }
  return found;
}

// A sibling that kills the keeper of its group before it starts a child in that group,
// and a run killed outright some time later: the sibling's child goes with the run all
// the same, supervised or not.
TEST(AutoPickHostile, SiblingThatKillsTheKeeperLeavesNothingRunning) {
  using namespace std::chrono_literals;
  for (const char* supervision : {"0", "1"}) {
    SCOPED_TRACE(std::string("TESTRUN_NO_SUPERVISION=") + supervision);
    const ScratchDir tmp;
    const ScratchDir outputs;
    HangingRun hanging;
    start_hanging(hanging, SIBLING_KILLS_KEEPER, tmp.path(), outputs.path(),
                  {{"TESTRUN_NO_SUPERVISION", supervision}});
    for (auto waited = 0ms; waited < 20s; waited += 10ms) {
      if (selftest::live_group_members(hanging.sibling).size() >= 2)
        break;
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(selftest::live_group_members(hanging.sibling).size(), 2u)
        << "the sibling found no keeper to kill";
    // "Some time later": a keeper that comes back comes back at once; one that does not
    // is waited for this long before the run is killed all the same.
    for (auto waited = 0ms; waited < 20s && keepers_below(hanging.run).empty(); waited += 10ms)
      std::this_thread::sleep_for(10ms);
    const std::vector<pid_t> child_group = selftest::live_group_members(hanging.sibling);
    const std::vector<pid_t> keepers = keepers_below(hanging.run);
    kill_outright(hanging);
    for (const pid_t keeper : keepers)
      EXPECT_TRUE(selftest::gone_within(keeper, 5s)) << "a keeper outlived its run";
    bool group_gone = false;
    for (auto waited = 0ms; waited < 5s && !group_gone; waited += 10ms) {
      group_gone = selftest::live_group_members(hanging.sibling).empty();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(group_gone) << "the sibling's child outlived its run";
    for (const pid_t member : child_group)
      ::kill(member, SIGKILL);  // whatever the check found, nothing is left to run
    run_one_check(tmp.path());
    EXPECT_EQ(tmp.entries(), 0u);
  }
}

}  // namespace
}  // namespace e2e
