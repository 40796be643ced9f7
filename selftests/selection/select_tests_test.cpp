/*
 * Checks which descriptors a set of options selects, and in what state. Two tables drive
 * parameterized tests: one varies name filters, skips and exact matching over the suite registry,
 * the other varies the ignored mode over the mixed registry. Each case fills a RunOptions, calls
 * select_tests and compares the result in registry order. The plain tests after them cover
 * expected failures, the order in which the rules apply, and the fields that selected copies must
 * keep.
 */
#include "runner/execution/select_tests.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

using selftest::mixed_registry;
using selftest::names_of;
using selftest::suite_registry;

// Spelled out again instead of taken from the fixture, so a rename there shows up as a failure
// here.
const std::string COEXISTS = "coexists_with_morvantel_reorientation_on_clear";
const std::string EMITS = "emits_auto_pick_on_clean_startup";
const std::string MIRETH = "rejects_mireth_wrapper_agent_type";
const std::string HANDOFF = "rejects_silently_when_handoff_child";

struct FilterCase {
  // Becomes part of the generated test's name, so it must be unique within its table and use only
  // letters, digits and underscores.
  const char* label;
  std::vector<std::string> filters;
  std::vector<std::string> skip_filters;
  // Applies to filters and skips alike.
  bool exact;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload through the type's namespace and prints the label; otherwise a
// failing case would show as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.label;
}

class SuiteSelection : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SuiteSelection, SelectsExpectedNamesInRegistryOrder) {
  const FilterCase& c = GetParam();
  RunOptions options;
  options.filters = c.filters;
  options.skip_filters = c.skip_filters;
  options.filter_exact = c.exact;
  EXPECT_EQ(names_of(select_tests(options, suite_registry())), c.expected);
  // any_test_selected must agree with the full selection in every row, including those that select
  // nothing.
  EXPECT_EQ(any_test_selected(options, suite_registry()), !c.expected.empty());
}

// Several filters are alternatives, and their order does not affect the result. An empty filter is
// a substring of every name but equals none, so exact matching turns "all" into "none". Skips win
// over filters: "rejects" finds two tests and the skip "mireth" leaves one. In the last row "e"
// matches all four names and "_" removes them all again.
INSTANTIATE_TEST_SUITE_P(
    Filters, SuiteSelection,
    ::testing::Values(
        FilterCase{"no_filters", {}, {}, false, {COEXISTS, EMITS, MIRETH, HANDOFF}},
        FilterCase{"substring", {"rejects"}, {}, false, {MIRETH, HANDOFF}},
        FilterCase{
            "two_filters_keep_registry_order", {"emits", "coexists"}, {}, false, {COEXISTS, EMITS}},
        FilterCase{"overlapping_filters_select_once",
                   {"rejects", "handoff"},
                   {},
                   false,
                   {MIRETH, HANDOFF}},
        FilterCase{"empty_filter_matches_all", {""}, {}, false, {COEXISTS, EMITS, MIRETH, HANDOFF}},
        FilterCase{"empty_filter_exact_matches_none", {""}, {}, true, {}},
        FilterCase{"exact_full_name", {EMITS}, {}, true, {EMITS}},
        FilterCase{"exact_prefix_matches_none", {"emits"}, {}, true, {}},
        FilterCase{"exact_several_names", {HANDOFF, COEXISTS}, {}, true, {COEXISTS, HANDOFF}},
        FilterCase{"case_sensitive", {"Emits"}, {}, false, {}},
        FilterCase{"no_trimming", {" emits"}, {}, false, {}},
        FilterCase{"skip_substring", {}, {"rejects"}, false, {COEXISTS, EMITS}},
        FilterCase{"skip_exact_prefix_removes_none",
                   {},
                   {"rejects"},
                   true,
                   {COEXISTS, EMITS, MIRETH, HANDOFF}},
        FilterCase{"skip_exact_full_name", {}, {MIRETH}, true, {COEXISTS, EMITS, HANDOFF}},
        FilterCase{"filter_and_skip_both_match_drops", {"rejects"}, {"mireth"}, false, {HANDOFF}},
        FilterCase{"skip_everything", {"e"}, {"_"}, false, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& case_info) {
      return std::string(case_info.param.label);
    });

TEST(SelectTests, IgnoredOnlySelectsNothingWhenNoTestIsIgnored) {
  RunOptions options;
  options.ignored_mode = IgnoredMode::Only;
  EXPECT_TRUE(select_tests(options, suite_registry()).empty());
  EXPECT_FALSE(any_test_selected(options, suite_registry()));
}

TEST(SelectTests, ExcludingExpectedFailuresKeepsSuiteWhenNoneExpectsOne) {
  RunOptions options;
  options.exclude_expected_failures = true;
  EXPECT_EQ(select_tests(options, suite_registry()).size(), 4u);
}

// Both kinds are the expectation without a message and the one with a message. The ignored test
// and the benchmark expect no failure, so they stay.
TEST(SelectTests, ExcludingExpectedFailuresDropsBothKinds) {
  RunOptions options;
  options.exclude_expected_failures = true;
  EXPECT_EQ(names_of(select_tests(options, mixed_registry())),
            (std::vector<std::string>{"alpha", "ignored_probe", "omega", "timing_probe"}));
}

struct IgnoredCase {
  const char* label;
  IgnoredMode mode;
  // Pairs, because a mode can change the flag as well as the set of names.
  std::vector<std::pair<std::string, bool>> expected;  // name, ignore after selection
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
  *os << c.label;
}

class IgnoredModeSelection : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredModeSelection, AppliesModeToCopiesOnly) {
  const IgnoredCase& c = GetParam();
  RunOptions options;
  options.ignored_mode = c.mode;
  // Kept in a named constant so that its flags can be read again after the selection.
  const std::vector<TestDescriptor> registry = mixed_registry();

  std::vector<std::pair<std::string, bool>> got;
  for (const TestDescriptor& test : select_tests(options, registry)) {
    got.emplace_back(test.name, test.ignore);
  }
  EXPECT_EQ(got, c.expected);
  // Index 1 is ignored_probe. Include and Only clear the flag on its copy, which must not reach
  // back into the registry.
  EXPECT_TRUE(registry[1].ignore) << "the registry itself must not change";
}

// Normal keeps the ignored test with its flag set. Include keeps the same six tests but clears the
// flag. Only drops all the others and clears the flag as well, so the remaining test counts as one
// to run.
INSTANTIATE_TEST_SUITE_P(
    Modes, IgnoredModeSelection,
    ::testing::Values(IgnoredCase{"normal",
                                  IgnoredMode::Normal,
                                  {{"alpha", false},
                                   {"ignored_probe", true},
                                   {"must_fail_probe", false},
                                   {"must_fail_with_text_probe", false},
                                   {"omega", false},
                                   {"timing_probe", false}}},
                      IgnoredCase{"include",
                                  IgnoredMode::Include,
                                  {{"alpha", false},
                                   {"ignored_probe", false},
                                   {"must_fail_probe", false},
                                   {"must_fail_with_text_probe", false},
                                   {"omega", false},
                                   {"timing_probe", false}}},
                      IgnoredCase{"only", IgnoredMode::Only, {{"ignored_probe", false}}}),
    [](const ::testing::TestParamInfo<IgnoredCase>& case_info) {
      return std::string(case_info.param.label);
    });

TEST(SelectTests, IgnoredModeAppliesAfterNameFilters) {
  RunOptions options;
  options.ignored_mode = IgnoredMode::Only;
  // alpha passes the filter but is not ignored, so nothing is left. A mode applied without regard
  // to the filters would bring back ignored_probe.
  options.filters = {"alpha"};
  EXPECT_TRUE(select_tests(options, mixed_registry()).empty());
  options.filters = {"probe"};
  // Now the filter does match ignored_probe, but the skip removes it, and the mode must not
  // restore it.
  options.skip_filters = {"ignored"};
  EXPECT_TRUE(select_tests(options, mixed_registry()).empty());
}

TEST(SelectTests, CopiesKeepTheirOtherFields) {
  const std::vector<TestDescriptor> registry = mixed_registry();
  const std::vector<TestDescriptor> selected = select_tests(RunOptions{}, registry);
  // Fatal on a mismatch, because the lines below index into the result. Default options select all
  // six entries, so the positions equal the registry's.
  ASSERT_EQ(selected.size(), registry.size());
  EXPECT_EQ(selected[1].ignore_message, "not today");
  EXPECT_EQ(selected[3].expected_failure, ExpectedFailure::with_message("boom"));
  EXPECT_TRUE(selected[5].is_benchmark());
  // Only the presence of the body is checked, since a stored callable cannot be compared with
  // another.
  EXPECT_TRUE(static_cast<bool>(selected[0].body));
}

}  // namespace
}  // namespace testrun
