// The option probe run as a child process with a controlled environment: whole standard
// output, standard error and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "abort_output.hpp"
#include "describe_options.hpp"
#include "selftests/support/golden_file.hpp"

namespace testrun {
namespace {

// An exit_status of -1 means the child did not exit by itself, for example because a signal killed
// it, so such a run can match neither of the statuses the tests expect, 0 and 101.
struct ProbeRun {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as the probe wrote them, so line breaks are compared exactly. A file
// that cannot be opened yields an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the probe with exactly `argv` (argv[0] included) and exactly `env`.
ProbeRun run_probe(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // mkdtemp replaces the X characters in place, so the template has to be a writable array, and
  // dir points into it. A fresh directory for each call keeps tests that run at the same time from
  // sharing output files.
  char dir_template[] = "/tmp/options_probe_XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  const std::string out_path = std::string(dir) + "/out";
  const std::string err_path = std::string(dir) + "/err";

  // The child carries out these actions before the probe starts. Output goes to files, not pipes,
  // so the parent can simply wait for the exit: a probe that writes a lot never blocks on a full
  // pipe. Reading standard input gives end of file at once.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn wants null-terminated arrays of char*. The pointers borrow from the strings in
  // argv and env, which outlive the call. An empty argv leaves only the terminator, without even a
  // program name.
  std::vector<char*> raw_argv;
  for (const std::string& arg : argv) {
    raw_argv.push_back(const_cast<char*>(arg.c_str()));
  }
  raw_argv.push_back(nullptr);
  // This list replaces the inherited environment, so settings in the shell that runs the suite
  // cannot change a result.
  std::vector<char*> raw_env;
  for (const std::string& var : env) {
    raw_env.push_back(const_cast<char*>(var.c_str()));
  }
  raw_env.push_back(nullptr);

  pid_t pid = 0;
  // The executable comes from OPTIONS_PROBE_PATH alone, which leaves argv[0] free to be any text.
  // posix_spawn returns its error number and does not report through errno, hence the comparison
  // with 0. The actions are no longer needed after the call, whether it succeeded or not.
  const int spawned =
      ::posix_spawn(&pid, OPTIONS_PROBE_PATH, &actions, nullptr, raw_argv.data(), raw_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start the probe");
  }
  int status = 0;
  // A signal that reaches the test process can interrupt the wait; only then is it repeated. The
  // files may be read only after this loop, when the probe has finished writing.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }

  ProbeRun run;
  // WEXITSTATUS has a meaning only when WIFEXITED holds.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Both files are read before they are unlinked, and unlinked before rmdir, which removes only an
  // empty directory.
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  ::rmdir(dir);
  return run;
}

// Builds the standard output expected of a successful run: the described options, then a line such
// as "threads=2".
std::string run_output(const RunOptions& options, std::size_t threads) {
  return selftest::describe(options) + "threads=" + std::to_string(threads) + "\n";
}

TEST(OptionsProbe, HelpGoesToStandardOutputWithStatusZero) {
  // The extra --format=xml must not change anything: help is still printed with status 0.
  const ProbeRun run = run_probe({"bin/probe", "--help", "--format=xml"}, {});
  std::string expected = ::selftest::read_golden("help.txt");
  // Replaces the first 14 characters by position, so the golden text has to begin with "Usage:
  // ./suite". The usage line is expected to show argv[0] as it was passed.
  expected.replace(0, std::string("Usage: ./suite").size(), "Usage: bin/probe");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

TEST(OptionsProbe, OptionErrorsAreOneLineOnStandardError) {
  // The deprecated --logfile is present too, yet the error has to be the only text on standard
  // error, without the deprecation warning.
  const ProbeRun colour = run_probe({"probe", "--logfile", "out.txt", "--color=bad"}, {});
  EXPECT_EQ(colour.exit_status, 101);
  EXPECT_EQ(colour.out, "");
  EXPECT_EQ(colour.err, "error: argument for --color must be auto, always, or never (was bad)\n");

  const ProbeRun locked = run_probe({"probe", "-Z", "unstable-options"}, {});
  EXPECT_EQ(locked.exit_status, 101);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err,
            "error: the option `Z` is only accepted when the TESTRUN_EXPERIMENTAL environment "
            "variable is set\n");
}

TEST(OptionsProbe, DeprecatedLogfileWarnsWithoutLineBreak) {
  // TESTRUN_THREADS fixes the count, so the expected output does not depend on the machine.
  const ProbeRun run =
      run_probe({"probe", "--logfile", "out.txt", "--list"}, {"TESTRUN_THREADS=2"});
  RunOptions expected;
  expected.log_path = "out.txt";
  expected.list = true;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, run_output(expected, 2));
  EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
}

TEST(OptionsProbe, SettingsComeFromTheProcessEnvironment) {
  // An empty TESTRUN_EXPERIMENTAL counts as set and unlocks -Z, here with its value attached.
  // --ensure-time takes no value, so "x" becomes a filter.
  const ProbeRun run =
      run_probe({"probe", "-Zunstable-options", "--ensure-time", "x"},
                {"TESTRUN_EXPERIMENTAL=", "TESTRUN_SHUFFLE=1", "TESTRUN_SHUFFLE_SEED=7",
                 "TESTRUN_NOCAPTURE=yes", "TESTRUN_THREADS=3", "TESTRUN_TIME_DOC=1,2"});
  RunOptions expected;
  expected.filters = {"x"};
  expected.shuffle = true;
  expected.shuffle_seed = 7;
  expected.no_capture = true;
  using std::chrono::milliseconds;
  // Only the third pair comes from the environment: "1,2" gives 1 ms and 2 ms. The first two pairs
  // are what applies when their variables are not set.
  expected.time_limits = TimeLimitSettings{{milliseconds(50), milliseconds(100)},
                                           {milliseconds(500), milliseconds(1000)},
                                           {milliseconds(1), milliseconds(2)},
                                           true};
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, run_output(expected, 3));
  EXPECT_EQ(run.err, "");
}

TEST(OptionsProbe, EmptyArgumentListRunsWithDefaults) {
  const ProbeRun run = run_probe({}, {"TESTRUN_THREADS=1"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, run_output(RunOptions{}, 1));
  EXPECT_EQ(run.err, "");
}

struct AbortingSetting {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string file;
  std::string message;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Failures then show the environment of the case.
void PrintTo(const AbortingSetting& c, std::ostream* os) {
  for (const std::string& var : c.env)
    *os << var << " ";
}

class ProbeAborts : public testing::TestWithParam<AbortingSetting> {};

// Standard error is compared after normalise_abort, against a text built from the source file and
// message of the case. Nothing may reach standard output before the abort.
TEST_P(ProbeAborts, MalformedSettingAbortsTheMainThread) {
  const ProbeRun run = run_probe(GetParam().argv, GetParam().env);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(selftest::normalise_abort(run.err),
            selftest::expected_abort(GetParam().file, GetParam().message));
}

// In the third case the warn time of 2000 exceeds the critical time of 500, so two well-formed
// numbers are still refused as a pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeAborts,
    testing::Values(AbortingSetting{{"probe", "-Zunstable-options"},
                                    {"TESTRUN_EXPERIMENTAL=1", "TESTRUN_SHUFFLE_SEED=12x"},
                                    "runner/options/parse_run_options.cpp",
                                    "TESTRUN_SHUFFLE_SEED is `12x`, should be a number."},
                    AbortingSetting{{"probe", "--list"},
                                    {"TESTRUN_THREADS=0"},
                                    "runner/options/thread_count.cpp",
                                    "TESTRUN_THREADS is `0`, should be a positive integer."},
                    AbortingSetting{
                        {"probe", "-Zunstable-options", "--report-time"},
                        {"TESTRUN_EXPERIMENTAL=", "TESTRUN_TIME_INTEGRATION=2000,500"},
                        "runner/core/time_limits.cpp",
                        "Test execution warn time should be less or equal to the critical time"},
                    // A backtrace setting that is not valid UTF-8 is absent: no backtrace.
                    AbortingSetting{{"probe"},
                                    {"TESTRUN_THREADS=x", "TESTRUN_BACKTRACE=\xFF"},
                                    "runner/options/thread_count.cpp",
                                    "TESTRUN_THREADS is `x`, should be a positive integer."}));

TEST(OptionsProbe, BacktraceSettingIsReadAtStart) {
  // The control for the case above: a valid value does bring the backtrace.
  const ProbeRun run = run_probe({"probe"}, {"TESTRUN_THREADS=x", "TESTRUN_BACKTRACE=1"});
  EXPECT_EQ(run.exit_status, 101);
  // Searches for the end of the message followed directly by the backtrace heading, because the
  // frames below it vary from build to build.
  EXPECT_NE(
      run.err.find("TESTRUN_THREADS is `x`, should be a positive integer.\nstack backtrace:\n"),
      std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace testrun
