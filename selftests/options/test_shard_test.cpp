/*
 * Checks how a pair of variables, shard total and shard index, selects one part of a suite, and
 * how that shard is written into report paths. Two parameterised suites feed fixed settings
 * through shard_of, one for accepted pairs and one for errors with their message and source file.
 * The path tests first call path_for_shard directly, then run the full option parser to show that
 * the same replacement reaches the log and both report files.
 */
#include "runner/options/test_shard.hpp"

#include "runner/core/byte_sink.hpp"
#include "runner/options/parse_run_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace testrun {
namespace {

using Settings = std::map<std::string, std::string, std::less<>>;

// Takes the settings as a map, so the result depends on the case alone and not on variables set by
// whatever launched the tests.
auto shard_of(const Settings& settings) {
  return shard_from_settings(SettingsSnapshot::read(Environment::fixed(settings)));
}

// An empty shard means that sharding is not in use, which is a successful result and not an error.
// The name also becomes part of the test name, so it must be unique within the suite and use only
// letters, digits and underscores.
struct ShardCase {
  std::string name;
  Settings settings;
  std::optional<TestShard> shard;
};

void PrintTo(const ShardCase& c, std::ostream* os) {
  *os << c.name;
}

class ShardSettings : public testing::TestWithParam<ShardCase> {};

// The parsed value is itself optional, so one comparison covers both "no shard" and a particular
// shard.
TEST_P(ShardSettings, GiveTheShard) {
  const auto shard = shard_of(GetParam().settings);
  ASSERT_TRUE(shard.ok()) << shard.error().message;
  EXPECT_EQ(shard.value(), GetParam().shard);
}

// TestShard holds the total first and then the index, which counts from zero: {3, 2} is the last
// of three shards. In number_rules, "+05" and "04" are read as decimal 5 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShardSettings,
    testing::Values(ShardCase{"none", {}, std::nullopt},
                    ShardCase{"generic",
                              {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}},
                              TestShard{3, 2}},
                    ShardCase{"one_shard",
                              {{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}},
                              TestShard{1, 0}},
                    ShardCase{"number_rules",
                              {{"TEST_TOTAL_SHARDS", "+05"}, {"TEST_SHARD_INDEX", "04"}},
                              TestShard{5, 4}},
                    // The runner's own pair wins, even over a malformed generic pair.
                    ShardCase{"own_pair_wins",
                              {{"TESTRUN_TOTAL_SHARDS", "4"},
                               {"TESTRUN_SHARD_INDEX", "1"},
                               {"TEST_TOTAL_SHARDS", "x"},
                               {"TEST_SHARD_INDEX", "9"}},
                              TestShard{4, 1}},
                    // Not valid UTF-8: as if absent.
                    ShardCase{"unreadable_is_absent",
                              {{"TEST_TOTAL_SHARDS", "\xFF"}, {"TEST_SHARD_INDEX", "\xFF"}},
                              std::nullopt}),
    [](const testing::TestParamInfo<ShardCase>& param_info) { return param_info.param.name; });

struct BadShardCase {
  std::string name;
  Settings settings;
  std::string message;
};

void PrintTo(const BadShardCase& c, std::ostream* os) {
  *os << c.name;
}

class BadShardSettings : public testing::TestWithParam<BadShardCase> {};

// The error carries the place in the source where it was raised, and that has to be the shard code
// itself. The std::string around the file name makes this a comparison of text.
TEST_P(BadShardSettings, AreTheErrorWithWhereItWasFound) {
  const auto shard = shard_of(GetParam().settings);
  ASSERT_FALSE(shard.ok());
  EXPECT_EQ(shard.error().message, GetParam().message);
  EXPECT_EQ(std::string(shard.error().site.file_name()), "runner/options/test_shard.cpp");
}

// With a total of 3 the largest index is 2, so an index of 3 is the first one refused. When the
// total is 0 the total is reported, although no index could fit it either. An empty index counts
// as set but malformed, so its message differs from that of only_total, where the variable is
// absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadShardSettings,
    testing::Values(
        BadShardCase{"index_equals_total",
                     {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
                     "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)."},
        BadShardCase{"no_shards",
                     {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
                     "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
        BadShardCase{"total_not_a_number",
                     {{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
                     "TEST_TOTAL_SHARDS is `two`, should be a positive integer."},
        BadShardCase{"index_not_a_number",
                     {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "-1"}},
                     "TEST_SHARD_INDEX is `-1`, should be a number."},
        BadShardCase{"empty_index",
                     {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", ""}},
                     "TEST_SHARD_INDEX is ``, should be a number."},
        BadShardCase{"only_total",
                     {{"TEST_TOTAL_SHARDS", "2"}},
                     "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; sharding needs both."},
        BadShardCase{"only_index",
                     {{"TEST_SHARD_INDEX", "0"}},
                     "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; sharding needs both."},
        // Half of the runner's pair does not fall back to the generic pair.
        BadShardCase{
            "half_own_pair",
            {{"TESTRUN_SHARD_INDEX", "1"}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}},
            "TESTRUN_SHARD_INDEX is set but TESTRUN_TOTAL_SHARDS is not; sharding "
            "needs both."},
        BadShardCase{"own_index_too_big",
                     {{"TESTRUN_TOTAL_SHARDS", "2"}, {"TESTRUN_SHARD_INDEX", "7"}},
                     "TESTRUN_SHARD_INDEX is `7`, should be less than TESTRUN_TOTAL_SHARDS (2)."}),
    [](const testing::TestParamInfo<BadShardCase>& param_info) { return param_info.param.name; });

// "{shard}" in a report path names the shard, so that the shards of one suite write
// side by side instead of over each other.
TEST(ShardPath, NamesTheShardWhereThePathAsks) {
  struct Case {
    std::string path;
    std::optional<TestShard> shard;
    std::string expected;
  };
  // The index is written as it is, from zero, so {3, 1} becomes "1-of-3", and every placeholder in
  // a path is replaced. Without a shard the text is "0-of-1", so the braces never stay in the file
  // name. In the nested case the inner "{shard}" is found although a broken one surrounds it. The
  // last expected text is split into two literals because a hex escape takes in all hex digits
  // that follow, and "\xff1" would swallow the 1.
  for (const Case& c : {
           Case{"report-{shard}.xml", TestShard{3, 1}, "report-1-of-3.xml"},
           Case{"{shard}/{shard}.json", TestShard{12, 10}, "10-of-12/10-of-12.json"},
           Case{"report-{shard}.xml", std::nullopt, "report-0-of-1.xml"},
           Case{"report.xml", TestShard{2, 0}, "report.xml"},
           // Only the whole placeholder counts; bytes that are no text pass unchanged.
           Case{"{shard {SHARD} shard} {shar{shard}d}", TestShard{2, 1},
                "{shard {SHARD} shard} {shar1-of-2d}"},
           Case{"\xff{shard}\xfe", TestShard{2, 1},
                "\xff"
                "1-of-2\xfe"},
       }) {
    EXPECT_EQ(path_for_shard(c.path, c.shard), c.expected) << c.path;
  }
}

// The run's report files and log all carry the shard.
TEST(ShardPath, ReachesEveryReportPath) {
  // The sinks receive whatever the parser writes; this test does not look at their content.
  StringSink out;
  StringSink err;
  // The log path comes from an argument and the two report paths from settings, so both sources
  // have to pass through the replacement. A total of 2 with index 1 gives "1-of-2" in all three.
  const RunOptionsOutcome outcome = parse_run_options(
      {"./suite", "--logfile", "log-{shard}.txt"},
      SettingsSnapshot::read(Environment::fixed(Settings{{"TESTRUN_JUNIT_FILE", "j-{shard}.xml"},
                                                         {"TESTRUN_JSON_FILE", "e-{shard}.json"},
                                                         {"TEST_TOTAL_SHARDS", "2"},
                                                         {"TEST_SHARD_INDEX", "1"}})),
      out, err);
  // The kind is asserted first, so a parse that ends in another way stops here and shows its
  // message before any path is compared.
  ASSERT_EQ(outcome.kind, RunOptionsOutcome::Kind::Run) << outcome.message;
  EXPECT_EQ(outcome.options.junit_file, "j-1-of-2.xml");
  EXPECT_EQ(outcome.options.json_file, "e-1-of-2.json");
  EXPECT_EQ(outcome.options.log_path, "log-1-of-2.txt");
}

}  // namespace
}  // namespace testrun
