// Name filters by each convention, and the refusal of an empty selection: tables of cases.
#include "runner/execution/name_filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/execution/empty_selection.hpp"
#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

TEST(GlobMatches, WholeNamesByStarAndQuestionMark) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything::at::all", true},
      {"parse::*", "parse::number", true},
      {"parse::*", "xparse::number", false},  // whole names, not a substring
      {"*::wrong", "parse::wrong", true},
      {"*::wrong", "parse::wrong_too", false},
      {"a*b*c", "a_b_x_c", true},
      {"a*b*c", "a_c_b", false},
      {"a*b", "abab", true},  // the backtrack to the last star
      {"?", "é", true},       // one character, two bytes
      {"??", "é", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"**", "x", true},
      {"x*", "x", true},
      {"*x", "yyyx", true},
      {"*x", "yyxy", false},
      {"[db]", "[db]", true},  // a glob takes brackets as themselves
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

TEST(GlobMatches, ManyStarsOverALongNameStayFast) {
  // A pattern that would be exponential with naive backtracking.
  const std::string name(5000, 'a');
  EXPECT_FALSE(glob_matches("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(FilterMatches, ByConventions) {
  TestDescriptor test = selftest::plain_test("store::reads");
  test.tags = {"db", "slow"};
  const struct {
    const char* filter;
    bool exact;
    bool frame;
    bool cpp;
  } cases[] = {
      {"store", false, true, true},
      {"store", true, false, false},
      {"store::reads", true, true, true},
      {"store::*", false, false, true},  // the frame takes * as a byte
      {"store::*", true, false, true},   // a glob is whole-name already
      {"*reads", false, false, true},
      {"sto?e::reads", false, false, true},
      {"[db]", false, false, true},
      {"[slow]", false, false, true},
      {"[d?]", false, false, true},
      {"[s*]", false, false, true},
      {"[d]", false, false, false},  // a tag matches whole
      {"[]", false, false, false},
      {"[net]", false, false, false},
      {"[", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter_matches(test, c.filter, c.exact, Conventions::Frame), c.frame) << c.filter;
    EXPECT_EQ(filter_matches(test, c.filter, c.exact, Conventions::Cpp), c.cpp) << c.filter;
  }
}

TEST(EmptySelectionError, OnlyNameFiltersThatSelectNothingByTheCppConventions) {
  const std::vector<TestDescriptor> registry = selftest::suite_registry();
  const auto options = [](std::vector<std::string> filters) {
    RunOptions o;
    o.conventions = Conventions::Cpp;
    o.filters = std::move(filters);
    return o;
  };
  EXPECT_EQ(empty_selection_error(options({"nope"}), registry),
            "no test matches the filter \"nope\"");
  EXPECT_EQ(empty_selection_error(options({"nope", "x\ty"}), registry),
            "no test matches the filters \"nope\", \"x\\ty\"");
  // No filter, or one that selects: nothing to refuse.
  EXPECT_EQ(empty_selection_error(options({}), registry), std::nullopt);
  EXPECT_EQ(empty_selection_error(options({"nope", "emits*"}), registry), std::nullopt);
  // Skips or the ignored mode that leave nothing of what the filters select are not a typo
  // in a filter.
  RunOptions skipped = options({"emits"});
  skipped.skip_filters = {"*"};
  EXPECT_EQ(empty_selection_error(skipped, registry), std::nullopt);
  RunOptions only_ignored = options({"emits"});
  only_ignored.ignored_mode = IgnoredMode::Only;
  EXPECT_EQ(empty_selection_error(only_ignored, registry), std::nullopt);
  // The launcher's filter counts as a name filter.
  RunOptions launcher = options({});
  launcher.launcher_filter = "nope";
  EXPECT_EQ(empty_selection_error(launcher, registry),
            "no test matches the filter TESTBRIDGE_TEST_ONLY=\"nope\"");
  // A shard beyond what the filters select passes: other shards run them.
  RunOptions sharded = options({"emits"});
  sharded.shard = TestShard{3, 2};
  EXPECT_EQ(empty_selection_error(sharded, registry), std::nullopt);
  RunOptions allowed = options({"nope"});
  allowed.allow_empty_selection = true;
  EXPECT_EQ(empty_selection_error(allowed, registry), std::nullopt);
  RunOptions frame = options({"nope"});
  frame.conventions = Conventions::Frame;
  EXPECT_EQ(empty_selection_error(frame, registry), std::nullopt);
}

}  // namespace
}  // namespace testrun
