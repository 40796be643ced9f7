/*
 * Checks what a session write leaves on disk and how it aborts when a step fails. The fixture
 * makes a fresh temporary home and works out in advance the session directory and the exact record
 * text. Success tests write, then compare names and bytes; failure tests first put an obstacle of
 * the wrong kind in the way, then compare the whole captured abort output. The last test checks
 * the record's JSON escaping without touching the disk.
 */
#include "tests/write_live_session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "abort_capture.hpp"
#include "tests/live_session_record.hpp"
#include "tests/temp_home.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set makes the comparison independent of the iteration order, which directory_iterator leaves
// unspecified.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

class LiveSessionTest : public ::testing::Test {
 protected:
  // Must stay the first member: session_dir is initialised from it, and members are initialised in
  // declaration order.
  testrun::TempHome home = std::move(testrun::TempHome::create().value());
  fs::path session_dir = fs::path(home.path()) / "veskery" / "phase33-test-clear";
  // Both process ids are this process's own, because write() runs inside the test and not in a
  // child.
  std::string expected_info =
      R"({"vesk_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":)" +
      std::to_string(getpid()) +
      R"(,"session_id":"00000000-0000-4000-8000-000000000000","state":"live","parent_pid":)" +
      std::to_string(getpid()) + "}";

  void write() {
    testrun::write_live_session(home.path(), "phase33-test-clear",
                                "00000000-0000-4000-8000-000000000000");
  }

  // The whole captured abort of a write that must fail at `site`.
  void expect_write_aborts(const std::string& site, const std::string& rendering) {
    // The abort text contains the id of the thread that aborted, so the expected text can be built
    // only after the run.
    const auto run = hook_test::run_captured([&] { write(); });
    EXPECT_TRUE(run.aborted);
    EXPECT_EQ(run.output,
              hook_test::abort_text(run.tid, site,
                                    "an operation that was expected to succeed returned an "
                                    "error: " +
                                        rendering));
  }
};

TEST_F(LiveSessionTest, WritesAnEmptyReadyFileAndTheCompactRecord) {
  write();
  EXPECT_EQ(entries(session_dir), (std::set<std::string>{"info.json", "ready"}));
  EXPECT_EQ(fs::file_size(session_dir / "ready"), 0u);
  EXPECT_EQ(read_file(session_dir / "info.json"), expected_info);
}

TEST_F(LiveSessionTest, OverwritesAnExistingSession) {
  fs::create_directories(session_dir);
  std::ofstream(session_dir / "ready") << "stale";
  // Longer than the new record, so a write that did not truncate would leave a tail of x's and
  // fail the comparison.
  std::ofstream(session_dir / "info.json") << std::string(1000, 'x');
  write();
  EXPECT_EQ(fs::file_size(session_dir / "ready"), 0u);
  EXPECT_EQ(read_file(session_dir / "info.json"), expected_info);
}

TEST_F(LiveSessionTest, SessionDirectoryThatCannotBeCreatedAbortsAt107) {
  std::ofstream(fs::path(home.path()) / "veskery") << "a file in the way";
  expect_write_aborts(
      "tests/auto_pick_integration.cpp:107:32",
      "Not a directory (os error 20, kind: not a directory) at \"" + session_dir.string() + "\"");
}

TEST_F(LiveSessionTest, ReadyThatCannotBeWrittenAbortsAt108) {
  // Creating this directory also creates session_dir, so the directory step succeeds and the
  // failure falls on opening `ready`.
  fs::create_directories(session_dir / "ready");
  expect_write_aborts("tests/auto_pick_integration.cpp:108:40",
                      "Is a directory (os error 21, kind: is a directory) at \"" +
                          (session_dir / "ready").string() + "\"");
}

TEST_F(LiveSessionTest, InfoThatCannotBeWrittenAbortsAt121) {
  // Nothing blocks `ready` here, so the abort comes from the later step.
  fs::create_directories(session_dir / "info.json");
  expect_write_aborts("tests/auto_pick_integration.cpp:121:79",
                      "Is a directory (os error 21, kind: is a directory) at \"" +
                          (session_dir / "info.json").string() + "\"");
}

TEST(LiveSessionRecordTest, EscapesStringsTheJsonWay) {
  const testrun::LiveSessionRecord record{"id\"\\\n\x01", "s", "m", 1, "é", "live", 2};
  EXPECT_EQ(
      record.to_compact_json(),
      R"({"vesk_id":"id\"\\\n\u0001","started":"s","mode":"m","pid":1,"session_id":"é","state":"live","parent_pid":2})");
}

}  // namespace
