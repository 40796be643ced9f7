/*
 * Checks that listing the selected tests announces them without running them. list_selected drives
 * a RecordingWriter, which turns each discovery call into one line of text, so that order, wording
 * and final counts can be compared as one vector. Run-time calls on the writer add a test failure,
 * and so do test bodies where the registry went through registry_that_must_not_run. The last tests
 * cover the log file and early endings: an IoError from the writer or the log reaches the caller,
 * and the recorded calls show how far the listing got.
 */
#include "runner/execution/list_tests.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/io_error.hpp"
#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

using selftest::mixed_registry;
using selftest::suite_registry;

// Records the discovery calls; any run-time call is a fault in list mode.
class RecordingWriter : public ReportWriter {
 public:
  std::vector<std::string> calls;
  std::string fail_on_discovered;  // name whose test_discovered throws

  void discovery_started() override { calls.push_back("started"); }
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override {
    // Throws before recording, so the failing test leaves no entry in calls.
    if (test.name == fail_on_discovered) {
      throw IoError("disk full");
    }
    // The mark follows the flag on the descriptor passed in, which is the selected copy and not
    // the registry's entry.
    calls.push_back(std::string(kind_word) + " " + test.name + (test.ignore ? " (ignored)" : ""));
  }
  void discovery_finished(const DiscoveryCounts& counts) override {
    // An ignored test counts twice, once by its kind and once as ignored: the mixed registry's six
    // entries give "5/1/1".
    calls.push_back("finished " + std::to_string(counts.tests) + "/" +
                    std::to_string(counts.benchmarks) + "/" + std::to_string(counts.ignored));
  }
  void run_started(std::size_t, std::optional<std::uint64_t>) override { unexpected(); }
  void test_started(const TestDescriptor&) override { unexpected(); }
  void test_timed_out(const TestDescriptor&) override { unexpected(); }
  void test_finished(const CompletedTest&) override { unexpected(); }
  bool run_finished(const RunState&) override {
    unexpected();
    return false;
  }

 private:
  // ADD_FAILURE does not stop the test, so the listing goes on and the recorded calls are still
  // compared.
  static void unexpected() { ADD_FAILURE() << "run operation called in list mode"; }
};

// Works on its own copy of the registry and swaps each body for one that reports a failure when
// called.
std::vector<TestDescriptor> registry_that_must_not_run(std::vector<TestDescriptor> tests) {
  for (TestDescriptor& test : tests) {
    // An empty body stays empty, so the fixture's benchmark, which has only bench set, keeps its
    // shape.
    if (test.body) {
      test.body = []() -> TestResult {
        ADD_FAILURE() << "test body called in list mode";
        return std::nullopt;
      };
    }
  }
  return tests;
}

// Shuffling belongs to a run: with a seed set, the listing must still come out in registry order.
TEST(ListSelected, ListsSuiteInRegistryOrderEvenWhenShuffling) {
  RunOptions options;
  options.shuffle = true;
  options.shuffle_seed = 7;  // would reorder these four in a run
  RecordingWriter writer;
  list_selected(writer, nullptr, options, registry_that_must_not_run(suite_registry()));
  EXPECT_EQ(writer.calls, (std::vector<std::string>{
                              "started",
                              "test coexists_with_morvantel_reorientation_on_clear",
                              "test emits_auto_pick_on_clean_startup",
                              "test rejects_mireth_wrapper_agent_type",
                              "test rejects_silently_when_handoff_child",
                              "finished 4/0/0",
                          }));
}

TEST(ListSelected, ClassifiesBenchmarksAndCountsIgnoredAfterSelection) {
  RunOptions options;
  RecordingWriter writer;
  list_selected(writer, nullptr, options, registry_that_must_not_run(mixed_registry()));
  EXPECT_EQ(writer.calls, (std::vector<std::string>{
                              "started",
                              "test alpha",
                              "test ignored_probe (ignored)",
                              "test must_fail_probe",
                              "test must_fail_with_text_probe",
                              "test omega",
                              "benchmark timing_probe",
                              "finished 5/1/1",
                          }));

  // Include clears the flag on the selected copy, so the ignored count falls from 1 to 0 while the
  // test and benchmark counts stay.
  options.ignored_mode = IgnoredMode::Include;
  RecordingWriter including;
  list_selected(including, nullptr, options, mixed_registry());
  EXPECT_EQ(including.calls.back(), "finished 5/1/0");
}

TEST(ListSelected, AppliesFiltersAndReportsEmptySelection) {
  RunOptions options;
  // "probe" matches four names and the skip removes the two must_fail ones, leaving one ignored
  // test and one benchmark: "1/1/1".
  options.filters = {"probe"};
  options.skip_filters = {"must_fail"};
  RecordingWriter writer;
  list_selected(writer, nullptr, options, mixed_registry());
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"started", "test ignored_probe (ignored)",
                                                    "benchmark timing_probe", "finished 1/1/1"}));

  // Starts from fresh options so the filters above do not carry over. No suite test is ignored, so
  // nothing is selected, yet the start and finish calls still come.
  options = RunOptions{};
  options.ignored_mode = IgnoredMode::Only;
  RecordingWriter empty;
  list_selected(empty, nullptr, options, suite_registry());
  EXPECT_EQ(empty.calls, (std::vector<std::string>{"started", "finished 0/0/0"}));
}

// The third of four tests fails: neither the fourth nor the finishing call may follow.
TEST(ListSelected, WriterErrorEndsListingAtOnce) {
  RecordingWriter writer;
  writer.fail_on_discovered = "rejects_mireth_wrapper_agent_type";
  EXPECT_THROW(list_selected(writer, nullptr, RunOptions{}, suite_registry()), IoError);
  EXPECT_EQ(writer.calls, (std::vector<std::string>{
                              "started",
                              "test coexists_with_morvantel_reorientation_on_clear",
                              "test emits_auto_pick_on_clean_startup",
                          }));
}

std::string read_file(const std::string& path) {
  // Binary mode keeps line ends as written, so the comparison is byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ListSelected, WritesOneLogLinePerListedTest) {
  const std::string path = ::testing::TempDir() + "selection_list_log.txt";
  {
    // The temporary stream closes at the end of this statement, so the stale text is in the file
    // before the log opens it.
    std::ofstream(path) << "stale content that must be truncated\n";
    LogFile log = LogFile::open(path);
    RecordingWriter writer;
    RunOptions options;
    options.skip_filters = {"must_fail"};
    list_selected(writer, &log, options, mixed_registry());
  }
  // Log lines carry the kind and the name only; ignored_probe has no mark here, unlike in the
  // writer's record.
  EXPECT_EQ(read_file(path),
            "test alpha\n"
            "test ignored_probe\n"
            "test omega\n"
            "benchmark timing_probe\n");
  std::remove(path.c_str());
}

TEST(ListSelected, LogWriteErrorEndsListingAtOnce) {
  LogFile full = LogFile::open("/dev/full");  // every write fails with "no space"
  RecordingWriter writer;
  // The first test reaches the writer before its log line fails. The second must not, so the error
  // has to surface with the first line instead of waiting in a buffer.
  EXPECT_THROW(list_selected(writer, &full, RunOptions{}, suite_registry()), IoError);
  EXPECT_EQ(writer.calls, (std::vector<std::string>{
                              "started",
                              "test coexists_with_morvantel_reorientation_on_clear",
                          }));
}

}  // namespace
}  // namespace testrun
