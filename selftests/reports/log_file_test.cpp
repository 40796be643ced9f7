// The plain-text log: its lines, truncation on opening and its errors.
#include "runner/reports/log_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report_fixtures.hpp"

namespace testrun::selftest {
namespace {

// Each test works in a directory of its own, so logs of tests run at the same time cannot meet.
// The file at path_ does not exist until the test creates it.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/log_file_selftest_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/run.log";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Reads through a separate stream on each call, so it sees just what has reached the file, not
  // text still held inside a LogFile. A missing or empty file gives "".
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
  std::string path_;
};

TEST_F(LogFileTest, RunLinesWithResultWordsAndTimes) {
  LogFile log = LogFile::open(path_);
  log.write_run_line(make_test("a"), TestOutcome::ok(), std::nullopt);
  // 4'200'000 ns is 4.2 ms, which three decimals show as 0.004.
  log.write_run_line(make_test("b"), TestOutcome::ok(), nanoseconds(4'200'000));
  log.write_run_line(make_test("c"), TestOutcome::failed(), milliseconds(250));
  log.write_run_line(make_test("d"), TestOutcome::failed_with_message("m"), std::nullopt);
  log.write_run_line(ignored_test("e", "slow"), TestOutcome::ignored(), std::nullopt);
  log.write_run_line(ignored_test("f", std::nullopt), TestOutcome::ignored(), std::nullopt);
  log.write_run_line(make_test("g"), TestOutcome::time_limit_exceeded(), milliseconds(1000));
  log.write_run_line(make_test("h"), TestOutcome::benchmarked({5}), std::nullopt);
  // Written straight to the file: visible before the log is closed.
  EXPECT_EQ(contents(),
            "ok a\n"
            "ok b <0.004s>\n"
            "failed c <0.250s>\n"
            "failed: m d\n"
            "ignored: slow e\n"
            "ignored f\n"
            "failed (time limit exceeded) g <1.000s>\n"
            "5 ns/iter, spread 0 ns h\n");
}

TEST_F(LogFileTest, ListLinesAndTruncationOfAnEarlierLog) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the log opens.
  std::ofstream(path_) << "an earlier run that was much longer\n";
  {
    LogFile log = LogFile::open(path_);
    // Checked before the first write: opening alone must drop the old text.
    EXPECT_EQ(contents(), "");
    for (const auto& test : suite_tests())
      log.write_list_line(test, "test");
    log.write_list_line(make_test("speed"), "benchmark");
  }
  EXPECT_EQ(contents(),
            "test coexists_with_morvantel_reorientation_on_clear\n"
            "test emits_auto_pick_on_clean_startup\n"
            "test rejects_mireth_wrapper_agent_type\n"
            "test rejects_silently_when_handoff_child\n"
            "benchmark speed\n");
}

TEST_F(LogFileTest, CreatedReadableByAll) {
  // The mask belongs to the whole process, so it is fixed for the open and put back directly
  // after. A creation mode of 0666 under 022 leaves 0644.
  const mode_t mask = umask(022);
  { LogFile log = LogFile::open(path_); }
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(LogFileTest, MovedLogKeepsWriting) {
  LogFile first = LogFile::open(path_);
  LogFile second = std::move(first);
  second.write_list_line(make_test("a"), "test");
  LogFile third = LogFile::open(dir_ + "/other.log");
  // The target already has other.log open. After the assignment its lines must go to run.log,
  // behind "test a", so the move may neither reopen nor truncate that file.
  third = std::move(second);
  third.write_list_line(make_test("b"), "test");
  EXPECT_EQ(contents(), "test a\ntest b\n");
}

TEST_F(LogFileTest, OpenFailureCarriesTheSystemErrorAndThePath) {
  try {
    LogFile::open(dir_ + "/missing/run.log");
    FAIL() << "opened a file in a missing directory";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string(error.what()),
              render_os_error(ENOENT) + " at \"" + dir_ + "/missing/run.log\"");
  }
}

TEST(LogFileErrors, WriteFailureIsAnIoErrorNamingThePath) {
  // On Linux this device opens normally and refuses writes with ENOSPC, so the error must come
  // from the write and not from open.
  LogFile log = LogFile::open("/dev/full");
  try {
    log.write_list_line(make_test("a"), "test");
    FAIL() << "wrote to a full device";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string(error.what()), render_os_error(ENOSPC) + " at \"/dev/full\"");
  }
}

}  // namespace
}  // namespace testrun::selftest
