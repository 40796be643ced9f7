// Report files beside the console report: each holds the document its format writes to
// standard output, the console report is unchanged, and a file appears only complete.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "selftests/e2e/document_checks.hpp"
#include "selftests/e2e/scratch_dir.hpp"
#include "selftests/e2e/suite_run.hpp"
#include "selftests/e2e/whole_text_case.hpp"
#include "selftests/support/child_process.hpp"
#include "selftests/support/process_table.hpp"

namespace e2e {
namespace {

// The demo suite without its slow tests, one test at a time so that the order is fixed.
const std::vector<std::string> DEMO_ARGS{"--test-threads=1", "--skip", "timing::"};

std::string mask_junit_times(const std::string& text) {
  return std::regex_replace(text, std::regex("time=\"[0-9.]+\""), "time=\"#\"");
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each report file holds what its format writes to standard output for the same
// arguments, times masked.
void expect_files_as_formats(const std::string& program, const std::vector<std::string>& args,
                             const std::string& json_path, const std::string& xml_path) {
  std::vector<std::string> json_args = args;
  json_args.insert(json_args.end(), {Z, "--format", "json"});
  std::vector<std::string> junit_args = args;
  junit_args.insert(junit_args.end(), {Z, "--format", "junit"});
  const SuiteRun json = run_suite_binary(program, json_args, UNLOCKED);
  const SuiteRun junit = run_suite_binary(program, junit_args, UNLOCKED);
  EXPECT_EQ(mask_varying(read_file(json_path)), json.out);
  EXPECT_EQ(mask_junit_times(mask_varying(read_file(xml_path))), mask_junit_times(junit.out));
}

struct ConsoleFormat {
  std::string name;
  std::vector<std::string> args;
};

class ReportFilesBesideConsole : public ::testing::TestWithParam<ConsoleFormat> {};

// Needs no experimental unlock; whatever the console shows, it shows as without files.
TEST_P(ReportFilesBesideConsole, FilesHoldTheirDocumentsAndTheConsoleIsUnchanged) {
  const ConsoleFormat& console = GetParam();
  std::vector<std::string> args = DEMO_ARGS;
  args.insert(args.end(), console.args.begin(), console.args.end());
  const Settings console_settings =
      console.args.empty() || console.args[0] != Z ? Settings{} : UNLOCKED;

  const ScratchDir reports;
  Settings with_files = console_settings;
  with_files["TESTRUN_JUNIT_FILE"] = reports.path() + "/report.xml";
  with_files["TESTRUN_JSON_FILE"] = reports.path() + "/report.json";
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, args, with_files);
  const SuiteRun plain = run_suite_binary(DEMO_SUITE_PATH, args, console_settings);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(plain.status, 101);

  expect_files_as_formats(DEMO_SUITE_PATH, DEMO_ARGS, reports.path() + "/report.json",
                          reports.path() + "/report.xml");
  EXPECT_TRUE(is_json_lines(read_file(reports.path() + "/report.json")));
  EXPECT_TRUE(is_one_line_xml_document(read_file(reports.path() + "/report.xml")));
  EXPECT_EQ(reports.entries(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportFilesBesideConsole,
                         ::testing::Values(ConsoleFormat{"pretty", {}},
                                           ConsoleFormat{"terse", {"-q"}},
                                           ConsoleFormat{"json", {Z, "--format", "json"}},
                                           ConsoleFormat{"junit", {Z, "--format", "junit"}}),
                         [](const ::testing::TestParamInfo<ConsoleFormat>& param_info) {
                           return param_info.param.name;
                         });

// Test output printed straight to standard output lands in the console report, not in
// the files.
TEST(ReportFiles, OutputOutsideCaptureStaysOutOfTheFiles) {
  const ScratchDir reports;
  std::vector<std::string> args = DEMO_ARGS;
  args.insert(args.end(), {"--nocapture", Z, "--format", "json"});
  Settings settings = UNLOCKED;
  settings["TESTRUN_JUNIT_FILE"] = reports.path() + "/report.xml";
  settings["TESTRUN_JSON_FILE"] = reports.path() + "/report.json";
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, args, settings);
  EXPECT_FALSE(is_json_lines(run.unmasked_out)) << "the noise never reached the console";
  EXPECT_TRUE(is_json_lines(read_file(reports.path() + "/report.json")));
  EXPECT_TRUE(is_one_line_xml_document(read_file(reports.path() + "/report.xml")));
}

// A plain thread's prints (quotes, markup, half a line) break the documents on standard
// output; the files stay whole.
TEST(ReportFiles, PlainThreadPrintsStayOutOfTheFiles) {
  const ScratchDir reports;
  Settings settings = UNLOCKED;
  settings["TESTRUN_JUNIT_FILE"] = reports.path() + "/report.xml";
  settings["TESTRUN_JSON_FILE"] = reports.path() + "/report.json";
  const SuiteRun json_console =
      run_suite_binary(NOISE_SUITE_PATH, {"--test-threads=1", Z, "--format", "json"}, settings);
  const SuiteRun junit_console =
      run_suite_binary(NOISE_SUITE_PATH, {"--test-threads=1", Z, "--format", "junit"}, settings);
  EXPECT_FALSE(is_json_lines(json_console.unmasked_out));
  EXPECT_FALSE(is_one_line_xml_document(junit_console.unmasked_out));
  EXPECT_EQ(junit_console.status, 101);

  const std::string abort_text =
      "captured before failing\n\nthread 'noise::fails_with_output' (TID) panicked at "
      "selftests/faults/noise_suite.cpp:51:24:\nfailed on purpose\nnote: run with "
      "`TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";
  const std::string json = read_file(reports.path() + "/report.json");
  EXPECT_EQ(mask_varying(json),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
            "\"noise::plain_thread_prints\" }\n"
            "{ \"type\": \"test\", \"name\": \"noise::plain_thread_prints\", \"event\": \"ok\" }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
            "\"noise::fails_with_output\" }\n"
            "{ \"type\": \"test\", \"name\": \"noise::fails_with_output\", \"event\": "
            "\"failed\", \"stdout\": \"" +
                std::regex_replace(abort_text, std::regex("\n"), "\\n") +
                "\" }\n{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, "
                "\"failed\": 1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, "
                "\"exec_time\": # }\n");
  EXPECT_TRUE(is_json_lines(json));
  const std::string xml = read_file(reports.path() + "/report.xml");
  EXPECT_EQ(mask_varying(xml),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
            "package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" tests=\"2\" skipped=\"0\" >"
            "<testcase classname=\"unknown\" name=\"noise::plain_thread_prints\" time=\"0\"/>"
            "<testcase classname=\"unknown\" name=\"noise::fails_with_output\" time=\"0\">"
            "<failure type=\"assert\"/><system-out><![CDATA[captured before failing]]>&#xA;&#xA;"
            "<![CDATA[thread 'noise::fails_with_output' (TID) panicked at "
            "selftests/faults/noise_suite.cpp:51:24:]]>&#xA;<![CDATA[failed on purpose]]>&#xA;"
            "<![CDATA[note: run with `TESTRUN_BACKTRACE=1` environment variable to display a "
            "backtrace]]>&#xA;<![CDATA[]]></system-out></testcase><system-out/><system-err/>"
            "</testsuite></testsuites>\n");
  EXPECT_TRUE(is_one_line_xml_document(xml));
}

const std::string PASSING_JUNIT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
    "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"2\" skipped=\"0\" >"
    "<testcase classname=\"pass\" name=\"first\" time=\"0\"/>"
    "<testcase classname=\"pass\" name=\"second\" time=\"0\"/>"
    "<system-out/><system-err/></testsuite></testsuites>\n";

// Without supervision the test process writes the files itself: a finished run replaces
// what was there, a run that dies leaves the old file as it was and nothing beside it.
TEST(ReportFiles, UnsupervisedRunReplacesTheFileOnlyWhenComplete) {
  const ScratchDir reports;
  const std::string xml_path = reports.path() + "/report.xml";
  write_file(xml_path, "old\n");
  const Settings settings{{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_JUNIT_FILE", xml_path}};

  const SuiteRun died = run_suite_binary(
      FAULT_SUITE_PATH, {"--test-threads=1", "pass::", "fault::null_dereference"}, settings);
  EXPECT_EQ(died.status, -11);
  EXPECT_EQ(read_file(xml_path), "old\n");
  EXPECT_EQ(reports.entries(), 1u);

  const SuiteRun passed =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"}, settings);
  EXPECT_EQ(passed.status, 0);
  EXPECT_EQ(read_file(xml_path), PASSING_JUNIT);
  EXPECT_EQ(reports.entries(), 1u);
}

// A run that selects nothing has no test to guard and is not split: the files are the
// test process's own to finish, and read as those of a run that ran nothing.
TEST(ReportFiles, RunSelectingNothingWritesWholeFiles) {
  const ScratchDir reports;
  const std::string xml_path = reports.path() + "/report.xml";
  const std::string json_path = reports.path() + "/report.json";
  const Settings settings{{"TESTRUN_JUNIT_FILE", xml_path}, {"TESTRUN_JSON_FILE", json_path}};
  const std::vector<std::string> nothing{"--exact", "no_test_has_this_name"};

  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, nothing, settings);
  EXPECT_EQ(run.out,
            "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; "
            "18 filtered out; finished in #.##s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expect_files_as_formats(FAULT_SUITE_PATH, nothing, json_path, xml_path);
  EXPECT_EQ(reports.entries(), 2u);
}

// A console that fails before its first line ends the test process with its I/O error;
// the files still tell the truth: no test ran, and the process failed on that error.
TEST(ReportFiles, FailedConsoleLeavesTheFilesComplete) {
  const ScratchDir reports;
  const std::string json_path = reports.path() + "/report.json";
  const ScratchDir outputs;
  const std::string err_path = outputs.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  const int error =
      selftest::spawn_child(pid, FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                            clean_environment({{"TESTRUN_JSON_FILE", json_path}}), actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(error, 0);
  selftest::ChildResult result;
  selftest::wait_child(pid, result);
  EXPECT_EQ(read_file(err_path),
            "error: io error when listing tests: No space left on device (os error 28, kind: "
            "storage full)\n");
  EXPECT_EQ(result.exit_code, 101);
  const std::string not_run =
      "\"event\": \"ignored\", \"message\": \"not run: the test process ended before this test "
      "started\" }\n";
  EXPECT_EQ(mask_varying(read_file(json_path)),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"(test process)\" }\n"
            "{ \"type\": \"test\", \"name\": \"(test process)\", \"event\": \"failed\", "
            "\"message\": \"the test process ended on an error of its own: io error when listing "
            "tests: No space left on device (os error 28, kind: storage full) while no test ran\" "
            "}\n"
            "{ \"type\": \"test\", \"name\": \"pass::first\", " +
                not_run + "{ \"type\": \"test\", \"name\": \"pass::second\", " + not_run +
                "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, "
                "\"ignored\": 2, \"measured\": 0, \"filtered_out\": 16, \"exec_time\": # }\n");
}

// A file that cannot be made is an I/O error before any test runs, naming the path: a
// missing directory, a directory itself (also behind a link), a FIFO nobody reads (after
// a moment's wait for its reader). Nothing is left beside them.
TEST(ReportFiles, PathThatCannotBeWrittenEndsTheRunBeforeAnyTest) {
  const ScratchDir reports;
  const std::string dir = reports.path() + "/dir";
  const std::string dir_link = reports.path() + "/dir_link";
  const std::string fifo = reports.path() + "/fifo";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::symlink("dir", dir_link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string is_a_directory = "Is a directory (os error 21, kind: is a directory)";
  struct Case {
    std::string path;
    std::string error;
  };
  for (const Case& c :
       {Case{reports.path() + "/missing/report.xml",
             "No such file or directory (os error 2, kind: not found)"},
        Case{reports.path() + "/", is_a_directory}, Case{dir, is_a_directory},
        Case{dir_link, is_a_directory},
        Case{fifo, "No such device or address (os error 6, kind: uncategorized)"}}) {
    const SuiteRun run =
        run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TESTRUN_JUNIT_FILE", c.path}});
    EXPECT_EQ(run.out, "") << c.path;
    EXPECT_EQ(run.err,
              "error: io error when listing tests: " + c.error + " at \"" + c.path + "\"\n");
    EXPECT_EQ(run.status, 101);
  }
  EXPECT_EQ(reports.entries(), 3u);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

const std::string PASSING_OUT =
    "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n\ntest result: ok. "
    "2 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in #.##s\n\n";

// A report path naming something other than a regular file. `prepare` makes the node in
// the scratch directory and gives the path for the setting; `document` reads what the
// report became; `check` looks at the nodes afterwards.
struct NodeCase {
  const char* name;
  std::function<std::string(const std::string& dir)> prepare;
  std::function<std::string(const std::string& dir)> document;
  std::function<void(const std::string& dir)> check;
  std::size_t entries;  // in the scratch directory afterwards: no stray temporary names
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  *os << c.name;
}

std::function<std::string(const std::string&)> file_at(const std::string& name) {
  return [name](const std::string& dir) { return read_file(dir + "/" + name); };
}

bool is_link_to(const std::string& link, const std::string& target) {
  std::error_code error;
  return std::filesystem::is_symlink(link, error) &&
         std::filesystem::read_symlink(link, error) == target;
}

// A FIFO's reader or a listening socket, opened before the run so that the run finds it;
// the document is read after the run, from what the pipe or the connection holds (far
// less than either can).
int reader = -1;

std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

class ReportPathNodes : public ::testing::TestWithParam<NodeCase> {};

TEST_P(ReportPathNodes, OnlyRegularFilesAreReplaced) {
  const NodeCase& c = GetParam();
  const ScratchDir reports;
  const std::string path = c.prepare(reports.path());
  const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                                        {{"TESTRUN_JUNIT_FILE", path}});
  EXPECT_EQ(run.out, PASSING_OUT);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(c.document(reports.path()), PASSING_JUNIT);
  c.check(reports.path());
  EXPECT_EQ(reports.entries(), c.entries);
  if (reader >= 0)
    ::close(std::exchange(reader, -1));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ReportPathNodes,
    ::testing::Values(
        NodeCase{"regular_file",
                 [](const std::string& dir) {
                   write_file(dir + "/report.xml", "old\n");
                   return dir + "/report.xml";
                 },
                 file_at("report.xml"), [](const std::string&) {}, 1},
        NodeCase{"missing", [](const std::string& dir) { return dir + "/report.xml"; },
                 file_at("report.xml"), [](const std::string&) {}, 1},
        NodeCase{"link_to_file",
                 [](const std::string& dir) {
                   write_file(dir + "/target.xml", "old\n");
                   EXPECT_EQ(::symlink("target.xml", (dir + "/link.xml").c_str()), 0);
                   return dir + "/link.xml";
                 },
                 file_at("target.xml"),
                 [](const std::string& dir) {
                   EXPECT_TRUE(is_link_to(dir + "/link.xml", "target.xml"));
                 },
                 2},
        // Through a link to a link, by an absolute path into another directory.
        NodeCase{"dangling_link",
                 [](const std::string& dir) {
                   std::filesystem::create_directory(dir + "/sub");
                   EXPECT_EQ(::symlink((dir + "/sub/made.xml").c_str(), (dir + "/inner").c_str()),
                             0);
                   EXPECT_EQ(::symlink("inner", (dir + "/link.xml").c_str()), 0);
                   return dir + "/link.xml";
                 },
                 file_at("sub/made.xml"),
                 [](const std::string& dir) {
                   EXPECT_TRUE(is_link_to(dir + "/link.xml", "inner"));
                   EXPECT_TRUE(is_link_to(dir + "/inner", dir + "/sub/made.xml"));
                   EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/sub"),
                                           std::filesystem::directory_iterator{}),
                             1);
                 },
                 3},
        // As root a rename would have replaced the device with a file.
        NodeCase{"dev_null", [](const std::string&) { return std::string("/dev/null"); },
                 [](const std::string&) { return PASSING_JUNIT; },
                 [](const std::string&) {
                   struct stat node;
                   ASSERT_EQ(::lstat("/dev/null", &node), 0);
                   EXPECT_TRUE(S_ISCHR(node.st_mode));
                 },
                 0},
        NodeCase{"fifo_with_reader",
                 [](const std::string& dir) {
                   const std::string fifo = dir + "/fifo";
                   EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                   reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                   EXPECT_GE(reader, 0);
                   return fifo;
                 },
                 [](const std::string&) { return read_to_end(reader); },
                 [](const std::string& dir) {
                   struct stat node;
                   ASSERT_EQ(::lstat((dir + "/fifo").c_str(), &node), 0);
                   EXPECT_TRUE(S_ISFIFO(node.st_mode));
                 },
                 1},
        NodeCase{"listening_socket",
                 [](const std::string& dir) {
                   const std::string path = dir + "/socket";
                   reader = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   path.copy(address.sun_path, sizeof address.sun_path - 1);
                   EXPECT_EQ(
                       ::bind(reader, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                       0);
                   EXPECT_EQ(::listen(reader, 1), 0);
                   return path;
                 },
                 [](const std::string&) {
                   // The run has ended: a connection it made is waiting, or there is none.
                   const int connection = ::accept4(reader, nullptr, nullptr, SOCK_CLOEXEC);
                   if (connection < 0)
                     return std::string();
                   const std::string all = read_to_end(connection);
                   ::close(connection);
                   return all;
                 },
                 [](const std::string& dir) {
                   struct stat node;
                   ASSERT_EQ(::lstat((dir + "/socket").c_str(), &node), 0);
                   EXPECT_TRUE(S_ISSOCK(node.st_mode));
                 },
                 1}),
    [](const ::testing::TestParamInfo<NodeCase>& param_info) {
      return std::string(param_info.param.name);
    });

// /dev/stdout leads to the run's own standard output, here a regular file: the document
// goes on where the console report is (unsupervised, the files are finished before the
// summary line), neither overwriting the other.
TEST(ReportFiles, DevStdoutSharesTheConsoleReportsFile) {
  const ScratchDir outputs;
  const std::string out_path = outputs.path() + "/out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = selftest::spawn_child(
      pid, FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
      clean_environment({{"TESTRUN_NO_SUPERVISION", "1"}, {"TESTRUN_JUNIT_FILE", "/dev/stdout"}}),
      actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(error, 0);
  selftest::ChildResult result;
  selftest::wait_child(pid, result);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(mask_varying(read_file(out_path)),
            "\nrunning 2 tests\ntest pass::first ... ok\ntest pass::second ... ok\n" +
                PASSING_JUNIT +
                "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; "
                "finished in #.##s\n\n");
  EXPECT_EQ(outputs.entries(), 1u);
  struct stat node;
  ASSERT_EQ(::lstat("/dev/stdout", &node), 0);
  EXPECT_TRUE(S_ISLNK(node.st_mode));
}

// A path is taken as it is, text or not; an empty one means no file; a listing writes
// none.
TEST(ReportFiles, PathBytesEmptyValueAndListing) {
  const ScratchDir reports;
  const std::string odd_path = reports.path() + "/report\xff.xml";
  EXPECT_EQ(run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                             {{"TESTRUN_JUNIT_FILE", odd_path}})
                .status,
            0);
  EXPECT_EQ(read_file(odd_path), PASSING_JUNIT);
  EXPECT_EQ(run_suite_binary(FAULT_SUITE_PATH, {"pass::"}, {{"TESTRUN_JSON_FILE", ""}}).status, 0);
  EXPECT_EQ(run_suite_binary(FAULT_SUITE_PATH, {"--list"},
                             {{"TESTRUN_JSON_FILE", reports.path() + "/listed.json"}})
                .status,
            0);
  EXPECT_EQ(reports.entries(), 1u);
}

// A link in a sticky world-writable directory (/tmp, say) is followed only where the
// system would follow it for another user: when it belongs to the one running or to the
// directory's owner. Otherwise a privileged run would overwrite whatever file a planted
// link names; it stops before any test instead, and the file stays as it was. The rule
// holds for every file the run writes and for a link anywhere in the path: the file
// itself, or a folder on the way to it.
TEST(ReportFiles, PlantedLinkInASharedDirectoryIsNotFollowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  constexpr uid_t OTHER = 65534;
  enum class Use { Junit, Json, Log, JunitOfShard };
  enum class Link { IsTheFile, IsAFolderOnTheWay };
  struct Case {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t link_owner;
    bool followed;
    Use use = Use::Junit;
    Link link = Link::IsTheFile;
  };
  const std::string deprecated = "warning: `--logfile` is deprecated";
  for (const Case& c :
       {Case{"planted_by_another_user", 01777, 0, OTHER, false},
        Case{"own_link", 01777, 0, 0, true},
        Case{"link_of_the_directory_owner", 01777, OTHER, OTHER, true},
        Case{"not_sticky", 0777, 0, OTHER, true},
        Case{"planted_for_the_json_file", 01777, 0, OTHER, false, Use::Json},
        Case{"planted_for_the_log", 01777, 0, OTHER, false, Use::Log},
        Case{"own_link_for_the_log", 01777, 0, 0, true, Use::Log},
        Case{"planted_for_a_shard", 01777, 0, OTHER, false, Use::JunitOfShard},
        Case{"planted_folder", 01777, 0, OTHER, false, Use::Junit, Link::IsAFolderOnTheWay},
        Case{"planted_folder_for_the_log", 01777, 0, OTHER, false, Use::Log,
             Link::IsAFolderOnTheWay},
        Case{"own_folder_link", 01777, 0, 0, true, Use::Junit, Link::IsAFolderOnTheWay}}) {
    const ScratchDir scratch;
    const std::string shared = scratch.path() + "/shared";
    const bool folder = c.link == Link::IsAFolderOnTheWay;
    // The file the link leads to, or the folder it leads into.
    const std::string secret = scratch.path() + (folder ? "/secret-folder" : "/secret");
    const std::string secret_file = folder ? secret + "/report.xml" : secret;
    const std::string link = shared + (folder                       ? "/folder"
                                       : c.use == Use::JunitOfShard ? "/report-0-of-2.xml"
                                                                    : "/report.xml");
    const std::string given = folder                       ? link + "/report.xml"
                              : c.use == Use::JunitOfShard ? shared + "/report-{shard}.xml"
                                                           : link;
    if (folder) {
      ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
    } else {
      write_file(secret, "secret\n");
      ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    }
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.dir_mode), 0);
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);

    std::vector<std::string> args{"--test-threads=1", "pass::"};
    Settings settings;
    switch (c.use) {
      case Use::Junit:
        settings["TESTRUN_JUNIT_FILE"] = given;
        break;
      case Use::Json:
        settings["TESTRUN_JSON_FILE"] = given;
        break;
      case Use::Log:
        args.insert(args.end(), {"--logfile", given});
        break;
      case Use::JunitOfShard:
        settings = {
            {"TESTRUN_JUNIT_FILE", given}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}};
        break;
    }
    const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, args, settings);
    const std::string warning = c.use == Use::Log ? deprecated : "";
    const std::string written = folder ? given : link;
    if (c.followed) {
      EXPECT_EQ(run.out, PASSING_OUT) << c.name;
      EXPECT_EQ(run.err, warning) << c.name;
      EXPECT_EQ(run.status, 0) << c.name;
      if (c.use == Use::Junit)
        EXPECT_EQ(read_file(secret_file), PASSING_JUNIT) << c.name;
      else
        EXPECT_TRUE(read_file(secret_file).starts_with("ok pass::")) << c.name;
    } else {
      EXPECT_EQ(run.out, "") << c.name;
      EXPECT_EQ(run.err, warning + "error: io error when listing tests: the symbolic link \"" +
                             link +
                             "\" lies in a sticky world-writable directory and belongs neither "
                             "to this user nor to the directory's owner, so it is not followed: "
                             "Permission denied (os error 13, kind: permission denied) at \"" +
                             (c.use == Use::JunitOfShard ? link : written) + "\"\n")
          << c.name;
      EXPECT_EQ(run.status, 101) << c.name;
      if (folder)
        EXPECT_FALSE(std::filesystem::exists(secret_file)) << c.name;
      else
        EXPECT_EQ(read_file(secret), "secret\n") << c.name;
    }
    EXPECT_TRUE(is_link_to(link, secret)) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator{}),
              1)
        << c.name;
  }
}

// One run naming one file for two of its own reports would have one replace the other:
// it stops before any test, naming both settings and the path (both spellings when they
// differ), and writes nothing. Devices may be shared.
TEST(ReportFiles, OneFileNamedTwiceByOneRunStopsBeforeAnyTest) {
  const ScratchDir reports;
  const std::string xml = reports.path() + "/report.xml";
  const std::string link = reports.path() + "/link.xml";
  ASSERT_EQ(::symlink("report.xml", link.c_str()), 0);
  const std::string deprecated = "warning: `--logfile` is deprecated";
  const auto refused = [](const std::string& first, const std::string& second,
                          const std::string& where) {
    return "error: io error when listing tests: `" + first + "` and `" + second +
           "` name the same file, where one would replace the other; each needs a path of "
           "its own: " +
           where + "\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Settings settings;
    std::string err;
  };
  for (const Case& c : {
           Case{"junit_and_json",
                {},
                {{"TESTRUN_JUNIT_FILE", xml}, {"TESTRUN_JSON_FILE", xml}},
                refused("TESTRUN_JUNIT_FILE", "TESTRUN_JSON_FILE", "\"" + xml + "\"")},
           Case{"report_and_log",
                {"--logfile", xml},
                {{"TESTRUN_JSON_FILE", xml}},
                deprecated + refused("TESTRUN_JSON_FILE", "--logfile", "\"" + xml + "\"")},
           Case{"through_a_link",
                {},
                {{"TESTRUN_JUNIT_FILE", link}, {"TESTRUN_JSON_FILE", xml}},
                refused("TESTRUN_JUNIT_FILE", "TESTRUN_JSON_FILE",
                        "\"" + link + "\" and \"" + xml + "\"")},
           Case{"spelled_apart",
                {"--logfile", reports.path() + "/./x/../report.xml"},
                {{"TESTRUN_JUNIT_FILE", xml}, {"TESTRUN_NO_SUPERVISION", "1"}},
                deprecated +
                    refused("TESTRUN_JUNIT_FILE", "--logfile",
                            "\"" + xml + "\" and \"" + reports.path() + "/./x/../report.xml\"")},
           Case{"one_shard_placeholder",
                {},
                {{"TESTRUN_JUNIT_FILE", reports.path() + "/r-{shard}.xml"},
                 {"TESTRUN_JSON_FILE", reports.path() + "/r-0-of-2.xml"},
                 {"TEST_TOTAL_SHARDS", "2"},
                 {"TEST_SHARD_INDEX", "0"}},
                refused("TESTRUN_JUNIT_FILE", "TESTRUN_JSON_FILE",
                        "\"" + reports.path() + "/r-0-of-2.xml\"")},
       }) {
    ASSERT_EQ(::mkdir((reports.path() + "/x").c_str(), 0700), 0);
    std::vector<std::string> args{"pass::"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, args, c.settings);
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, 101) << c.name;
    EXPECT_EQ(reports.names(), (std::vector<std::string>{"link.xml", "x"})) << c.name;
    ASSERT_EQ(::rmdir((reports.path() + "/x").c_str()), 0);
  }
  const SuiteRun shared_device =
      run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::", "--logfile", "/dev/null"},
                       {{"TESTRUN_JUNIT_FILE", "/dev/null"}, {"TESTRUN_JSON_FILE", "/dev/null"}});
  EXPECT_EQ(shared_device.out, PASSING_OUT);
  EXPECT_EQ(shared_device.err, deprecated);
  EXPECT_EQ(shared_device.status, 0);
}

// Shards given one path with `{shard}` in it write side by side, the log too.
TEST(ReportFiles, ShardPlaceholderGivesEachShardItsFiles) {
  const ScratchDir reports;
  for (const std::string index : {"0", "1"}) {
    const SuiteRun run = run_suite_binary(
        FAULT_SUITE_PATH,
        {"--test-threads=1", "pass::", "--logfile", reports.path() + "/run-{shard}.log"},
        {{"TESTRUN_JUNIT_FILE", reports.path() + "/report-{shard}.xml"},
         {"TEST_TOTAL_SHARDS", "2"},
         {"TEST_SHARD_INDEX", index}});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(reports.names(), (std::vector<std::string>{"report-0-of-2.xml", "report-1-of-2.xml",
                                                       "run-0-of-2.log", "run-1-of-2.log"}));
  EXPECT_EQ(read_file(reports.path() + "/run-0-of-2.log"), "ok pass::first\n");
  EXPECT_EQ(read_file(reports.path() + "/run-1-of-2.log"), "ok pass::second\n");
  EXPECT_NE(read_file(reports.path() + "/report-1-of-2.xml")
                .find("<testcase classname=\"pass\" name=\"second\""),
            std::string::npos);
}

// Two runs at once writing one report (two shards given the same path, say): the second
// stops before any test, naming the path, instead of replacing the first one's report in
// silence. The hold goes with the first run, and leaves nothing behind it.
TEST(ReportFiles, SecondLiveRunOnTheSamePathStopsBeforeAnyTest) {
  const ScratchDir tmp;
  const ScratchDir reports;
  const std::string xml = reports.path() + "/report.xml";
  const std::string log = reports.path() + "/run.log";
  pid_t holder = 0;
  ASSERT_EQ(selftest::spawn_to_files(holder, FAULT_SUITE_PATH,
                                     {"--exact", "fault::hang", "--logfile", log},
                                     clean_environment({{"TESTRUN_JUNIT_FILE", xml},
                                                        {"TMPDIR", tmp.path()},
                                                        {"FAULT_SIBLING", SIBLING_NEVER_EXITS}}),
                                     tmp.path() + "/out", tmp.path() + "/err"),
            0);
  ASSERT_TRUE(selftest::appears_within(tmp.path() + "/sibling.pid", std::chrono::seconds(20)));

  const std::string refused =
      "error: io error when listing tests: another run that is still "
      "going on writes this file (`{shard}` in the path gives each shard "
      "its own) at \"";
  const std::string deprecated = "warning: `--logfile` is deprecated";
  struct Case {
    std::vector<std::string> args;
    Settings settings;
    std::string err;
  };
  for (const Case& c : {Case{{"pass::"}, {{"TESTRUN_JUNIT_FILE", xml}}, refused + xml + "\"\n"},
                        Case{{"pass::"}, {{"TESTRUN_JSON_FILE", xml}}, refused + xml + "\"\n"},
                        Case{{"--logfile", log, "pass::"}, {}, deprecated + refused + log + "\"\n"},
                        // The first run's log is held like its report files.
                        Case{{"pass::"}, {{"TESTRUN_JUNIT_FILE", log}}, refused + log + "\"\n"},
                        // Unsupervised, and reached through a link: the same file.
                        Case{{"pass::"},
                             {{"TESTRUN_JUNIT_FILE", reports.path() + "/link.xml"},
                              {"TESTRUN_NO_SUPERVISION", "1"}},
                             refused + reports.path() + "/link.xml\"\n"}}) {
    if (c.err.find("link.xml") != std::string::npos) {
      ASSERT_EQ(::symlink("report.xml", (reports.path() + "/link.xml").c_str()), 0);
    }
    const SuiteRun run = run_suite_binary(FAULT_SUITE_PATH, c.args, c.settings);
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 101) << c.err;
  }
  ::kill(holder, SIGTERM);
  selftest::ChildResult held;
  selftest::wait_child(holder, held);
  EXPECT_EQ(held.term_signal, SIGTERM);
  EXPECT_TRUE(read_file(xml).find("<testcase classname=\"fault\" name=\"hang\"") !=
              std::string::npos)
      << read_file(xml);

  // Free again once the holder has ended; nothing was left beside the files.
  const SuiteRun after = run_suite_binary(FAULT_SUITE_PATH, {"--test-threads=1", "pass::"},
                                          {{"TESTRUN_JUNIT_FILE", xml}});
  EXPECT_EQ(after.out, PASSING_OUT);
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(read_file(xml), PASSING_JUNIT);
  EXPECT_EQ(reports.names(), (std::vector<std::string>{"link.xml", "report.xml", "run.log"}));
}

}  // namespace
}  // namespace e2e
