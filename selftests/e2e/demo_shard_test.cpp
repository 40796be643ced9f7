// The demo suite cut into shards by the sharding settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "selftests/e2e/case_name.hpp"
#include "selftests/e2e/demo_texts.hpp"
#include "selftests/e2e/whole_text_case.hpp"

namespace e2e {
namespace {

// The names a report says it ran, and the counts of its summary.
struct ShardReport {
  std::vector<std::string> names;
  int running = -1;
  int filtered_out = -1;
};

ShardReport report_of(const std::string& out) {
  static const std::regex result("^test (\\S+)(?: - should panic)? \\.\\.\\. ");
  static const std::regex running("^running (\\d+) tests?(?: \\(shuffle seed: \\d+\\))?$");
  static const std::regex summary("(\\d+) filtered out;");
  ShardReport report;
  std::smatch match;
  for (const std::string& line : lines_of(out)) {
    const std::string text = line.ends_with("\n") ? line.substr(0, line.size() - 1) : line;
    if (std::regex_search(text, match, result)) {
      report.names.push_back(match[1]);
    } else if (std::regex_match(text, match, running)) {
      report.running = std::stoi(match[1]);
    } else if (std::regex_search(text, match, summary)) {
      report.filtered_out = std::stoi(match[1]);
    }
  }
  return report;
}

std::vector<std::string> listed_names() {
  std::vector<std::string> names;
  for (const std::string& line :
       lines_of(run_suite_binary(DEMO_SUITE_PATH, {"--list", "-q"}).out)) {
    names.push_back(line.substr(0, line.find(": ")));
  }
  return names;
}

// The demo tests whose failure fails a run.
const std::set<std::string> FAILING{"basics::fails_by_aborting", "expected::aborts_with_wrong_text",
                                    "expected::does_not_abort"};

// n shards run every test of the suite exactly once between them, each shard's summary
// counting the others as filtered out. Each shard shuffles with a seed of its own: shards
// are cut before shuffling, so they need not agree on one.
TEST(DemoShards, TogetherRunEachTestOnce) {
  const std::vector<std::string> all = listed_names();
  ASSERT_EQ(all.size(), 12u);
  for (const int total : {1, 2, 3, 5}) {
    std::map<std::string, int> runs;
    for (int index = 0; index < total; ++index) {
      const SuiteRun run =
          run_suite_binary(DEMO_SUITE_PATH, {Z, "--test-threads=4"},
                           {{"TESTRUN_EXPERIMENTAL", "1"},
                            {"TESTRUN_SHUFFLE_SEED", std::to_string(7 * index + total)},
                            {"TEST_TOTAL_SHARDS", std::to_string(total)},
                            {"TEST_SHARD_INDEX", std::to_string(index)}});
      const ShardReport report = report_of(run.out);
      const int size = static_cast<int>(report.names.size());
      EXPECT_EQ(report.running, size) << run.out;
      EXPECT_EQ(report.filtered_out, 12 - size) << run.out;
      bool fails = false;
      for (const std::string& name : report.names) {
        ++runs[name];
        fails = fails || FAILING.contains(name);
      }
      EXPECT_EQ(run.status, fails ? 101 : 0) << run.out << run.err;
    }
    std::vector<std::string> ran;
    for (const auto& [name, times] : runs) {
      EXPECT_EQ(times, 1) << name << " with " << total << " shards";
      ran.push_back(name);
    }
    EXPECT_EQ(ran, all) << total << " shards";  // the listing is in name order too
  }
}

class DemoShard : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(DemoShard, WritesExactly) {
  expect_whole_text(DEMO_SUITE_PATH, GetParam());
}

const Settings SHARD_1_OF_5{{"TEST_TOTAL_SHARDS", "5"}, {"TEST_SHARD_INDEX", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoShard,
    ::testing::Values(
        // Positions 1, 6 and 11 of the twelve.
        WholeTextCase{"listing_shows_the_shard",
                      {"--list"},
                      SHARD_1_OF_5,
                      "basics::passes: test\nignored::with_message: test\n"
                      "timing::slower_than_warn: test\n\n3 tests, 0 benchmarks\n",
                      "",
                      0},
        // The shard is cut from what the filters selected (five tests here); the runner's
        // own pair wins over the generic one.
        WholeTextCase{"after_filters_own_pair_wins",
                      {"--test-threads=1", "basics", "ignored"},
                      {{"TESTRUN_TOTAL_SHARDS", "5"},
                       {"TESTRUN_SHARD_INDEX", "1"},
                       {"TEST_TOTAL_SHARDS", "2"},
                       {"TEST_SHARD_INDEX", "0"}},
                      "\nrunning 1 test\ntest basics::passes ... ok\n" + summary("ok", 1, 0, 0, 11),
                      "",
                      0},
        WholeTextCase{"shard_with_nothing_left",
                      {"--test-threads=1", "--exact", "basics::passes"},
                      SHARD_1_OF_5,
                      "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 12),
                      "",
                      0}),
    CaseName());

// A bad pair ends a run or a listing before anything is written, like every malformed
// setting: an abort of the runner's thread.
struct BadShardCase {
  std::string name;
  std::vector<std::string> args;
  Settings settings;
  std::string message;
};

void PrintTo(const BadShardCase& c, std::ostream* os) {
  *os << c.name;
}

class DemoBadShard : public ::testing::TestWithParam<BadShardCase> {};

TEST_P(DemoBadShard, EndsWithTheSettingError) {
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, GetParam().args, GetParam().settings);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 101);
  static const std::regex site(R"(panicked at runner/[a-z_/]+\.cpp:\d+:\d+:)");
  EXPECT_EQ(
      std::regex_replace(run.err, site, "panicked at SITE:"),
      "\nthread 'main' (TID) panicked at SITE:\n" + GetParam().message + "\n" + BACKTRACE_NOTE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoBadShard,
    ::testing::Values(
        BadShardCase{"index_not_below_total",
                     {},
                     {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
                     "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)."},
        BadShardCase{"half_a_pair_in_a_listing",
                     {"--list"},
                     {{"TESTRUN_TOTAL_SHARDS", "2"}},
                     "TESTRUN_TOTAL_SHARDS is set but TESTRUN_SHARD_INDEX is not; sharding "
                     "needs both."},
        BadShardCase{"status_file_in_a_missing_folder",
                     {"basics::passes"},
                     {{"TEST_SHARD_STATUS_FILE", "/nonexistent-e2e/status"}},
                     "TEST_SHARD_STATUS_FILE is `/nonexistent-e2e/status`, which cannot be "
                     "touched: No such file or directory"}),
    CaseName());

TEST(DemoShardStatusFile, IsCreatedForARun) {
  std::string pattern = (std::filesystem::temp_directory_path() / "e2e-shard-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path status = std::filesystem::path(pattern) / "status";
  const SuiteRun run = run_suite_binary(DEMO_SUITE_PATH, {"--test-threads=1", "basics::passes"},
                                        {{"TEST_SHARD_STATUS_FILE", status.string()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(status));
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace e2e
