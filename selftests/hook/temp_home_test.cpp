/*
 * Checks the life of a temporary home: its name and place, its removal at the end of a scope or
 * during an abort, and the errors when it cannot be created. Tests redirect TMPDIR or pass a base
 * directory and a name generator to bring about each failure. The last test covers homes left by
 * runs that have ended: it marks several directories, drops some of the marks, and checks what a
 * sweep removes, first called directly and then on its own thread.
 */
#include "tests/temp_home.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "abort_capture.hpp"
#include "scoped_env.hpp"
#include "tests/failed_result.hpp"

namespace {

namespace fs = std::filesystem;
using testrun::TempHome;

TEST(TempHomeTest, CreatesPrivateDirectoryNamedTmpAndSixAlphanumericsUnderTmpdir) {
  // Worked out before TMPDIR is changed, since temp_directory_path reads that variable. The
  // process id keeps test processes running at the same time apart.
  const fs::path base = fs::temp_directory_path() / ("temp_home_base_" + std::to_string(getpid()));
  fs::create_directories(base);
  const hook_test::ScopedEnv tmpdir("TMPDIR", base.string());
  std::string path;
  {
    // The inner block ends the home's life while `path` lives on, so the check after it can look
    // for the directory.
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().rendering();
    path = home.value().path();
    EXPECT_EQ(fs::path(path).parent_path(), base);
    EXPECT_TRUE(
        std::regex_match(fs::path(path).filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
        << path;
    EXPECT_TRUE(fs::is_directory(path));
    // Nested contents make sure that the removal is recursive; removing just an empty directory
    // would fail here.
    fs::create_directories(fs::path(path) / "a" / "b");
    std::ofstream(fs::path(path) / "a" / "file") << "content";
  }
  EXPECT_FALSE(fs::exists(path));
  fs::remove_all(base);
}

TEST(TempHomeTest, NamesDifferBetweenHomes) {
  auto first = TempHome::create();
  auto second = TempHome::create();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.value().path(), second.value().path());
}

TEST(TempHomeTest, IsRemovedWhenTheCheckHoldingItAborts) {
  std::string path;
  // The home is local to the aborting function, so it is the unwinding of the abort that has to
  // remove it. `path` is kept outside to survive that.
  const auto run = hook_test::run_captured([&] {
    auto home = TempHome::create();
    path = home.value().path();
    testrun::abort_test("failing on purpose");
  });
  ASSERT_TRUE(run.aborted);
  // Without this check an empty path would pass the next one, because no file has an empty name.
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempHomeTest, ReleaseIgnoresADirectoryThatIsAlreadyGone) {
  auto home = TempHome::create();
  ASSERT_TRUE(home.ok());
  fs::remove_all(home.value().path());
  // Leaving scope must neither throw nor abort.
}

TEST(TempHomeTest, GivesUpAfterAllAttemptsCollide) {
  const fs::path base = fs::temp_directory_path();
  // Must stay alive until create_in returns: its directory is what each attempt collides with.
  auto taken = TempHome::create();
  ASSERT_TRUE(taken.ok());
  const std::string taken_name = fs::path(taken.value().path()).filename().string();
  std::size_t calls = 0;
  // The generator returns the same taken name each time, so no attempt can succeed and the number
  // of calls equals the number of attempts.
  auto result = TempHome::create_in(base.string(), [&] {
    ++calls;
    return taken_name;
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(calls, TempHome::MAX_ATTEMPTS);
  EXPECT_EQ(result.error().rendering(),
            "too many temporary files exist (kind: already exists) at \"" + base.string() + "\"");
}

TEST(TempHomeTest, MissingBaseIsReportedWithTheOsErrorAndBase) {
  // The expected error names the base directory and not the candidate inside it, as the base is
  // what is missing.
  auto result =
      TempHome::create_in("/nonexistent-base-dir", [] { return std::string(".tmpAAAAAA"); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rendering(),
            "No such file or directory (os error 2, kind: not found) at \"/nonexistent-base-dir\"");
}

TEST(TempHomeTest, CreationFailureAbortsWithTheFailedResultMessage) {
  const hook_test::ScopedEnv tmpdir("TMPDIR", "/nonexistent-base-dir");
  const auto run = hook_test::run_captured([] {
    // The location passed here, and not that of this call, is what the abort report names, as
    // file:line:column.
    testrun::expect_ok(TempHome::create(), {"tests/auto_pick_integration.cpp", 142, 35});
  });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.output,
            hook_test::abort_text(run.tid, "tests/auto_pick_integration.cpp:142:35",
                                  "an operation that was expected to succeed returned an error: "
                                  "No such file or directory (os error 2, kind: not found) at "
                                  "\"/nonexistent-base-dir\""));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted for comparison with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Only a home-named directory whose mark nobody holds goes, with all it holds; a live
// run's home, an unmarked one and a directory not named as a home stay, and the sweep
// leaves nothing of its own (the directory it took the dead home over with) behind.
TEST(LeftOverHomes, OnlyDeadMarkedHomesGo) {
  const fs::path base = fs::temp_directory_path() / ("left_over_base_" + std::to_string(getpid()));
  // An earlier run with the same process id may have left this directory behind.
  fs::remove_all(base);
  fs::create_directories(base);
  for (const char* dir : {".tmpDEAD01", ".tmpLIVE01", ".tmpBARE01", "not_a_home"})
    fs::create_directories(base / dir);
  fs::create_directories(base / ".tmpDEAD01" / "veskery" / "phase");
  std::ofstream(base / ".tmpDEAD01" / "veskery" / "phase" / "info.json") << "{}";
  {
    const testrun::HomeOwnerMark gone =
        testrun::HomeOwnerMark::place((base / ".tmpDEAD01").string());
  }
  {
    // This directory gets a dropped mark too, so its name alone is what keeps it from being
    // removed.
    const testrun::HomeOwnerMark gone =
        testrun::HomeOwnerMark::place((base / "not_a_home").string());
  }
  // Held to the end of the test, so that .tmpLIVE01 counts as in use during both sweeps.
  const testrun::HomeOwnerMark live = testrun::HomeOwnerMark::place((base / ".tmpLIVE01").string());
  // The mark's file outlasts the object that placed it, so a home is not judged dead by a missing
  // file.
  ASSERT_TRUE(fs::exists(base / ".tmpDEAD01" / testrun::HomeOwnerMark::FILE_NAME));

  testrun::remove_left_over_homes(base.string());
  EXPECT_EQ(names_in(base), (std::vector<std::string>{".tmpBARE01", ".tmpLIVE01", "not_a_home"}));

  // The sweep on its own thread, waited for, does the same.
  {
    // Now .tmpBARE01 has a mark that nobody holds, which turns the home spared by the first sweep
    // into one the second must remove.
    const testrun::HomeOwnerMark gone =
        testrun::HomeOwnerMark::place((base / ".tmpBARE01").string());
  }
  testrun::start_sweep_of_left_over_homes(base.string());
  // The directory may be listed only after this wait; before it the sweep could still be at work.
  testrun::finish_sweep_of_left_over_homes();
  EXPECT_EQ(names_in(base), (std::vector<std::string>{".tmpLIVE01", "not_a_home"}));
  fs::remove_all(base);
}

}  // namespace
