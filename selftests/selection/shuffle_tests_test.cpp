/*
 * Checks the seeded shuffle at three levels: the digest over the test names, the index order
 * computed from seed and keys, and the reordering of a list in place. Fixed expected orders pin
 * the algorithm itself, so a change that still shuffles well but differently fails here. The
 * remaining cases check properties: repeatable results, complete permutations, and elements that
 * move as a whole.
 */
#include "runner/execution/shuffle_tests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

using selftest::names_of;
using selftest::plain_test;
using selftest::suite_registry;

std::vector<TestDescriptor> tests_named(const std::vector<std::string>& names) {
  std::vector<TestDescriptor> tests;
  for (const std::string& name : names) {
    tests.push_back(plain_test(name));
  }
  return tests;
}

// Takes the list by value because shuffle_tests reorders in place; the caller's list keeps its
// order and can be compared or shuffled again.
std::vector<std::string> shuffled_names(std::uint64_t seed, std::vector<TestDescriptor> tests) {
  shuffle_tests(seed, tests);
  return names_of(tests);
}

TEST(NameDigest, WorkedExample) {
  const std::vector<ShuffleKey> keys = {{"a", false}, {"b", false}, {"c", false}};
  EXPECT_EQ(name_digest(keys), 0x75fa43f023e10e23ULL);
}

TEST(NameDigest, FramesEachNameSoSplitsDiffer) {
  // Without the per-name terminator and marker these would hash the same bytes.
  const std::vector<ShuffleKey> ab_c = {{"ab", false}, {"c", false}};
  const std::vector<ShuffleKey> a_bc = {{"a", false}, {"bc", false}};
  EXPECT_NE(name_digest(ab_c), name_digest(a_bc));
  // Same names as ab_c with only the flag of the first key flipped, so the flag must enter the
  // digest too.
  const std::vector<ShuffleKey> padded = {{"ab", true}, {"c", false}};
  EXPECT_NE(name_digest(ab_c), name_digest(padded));
}

struct OrderCase {
  std::uint64_t seed;
  std::vector<std::string> before;
  std::vector<std::string> after;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter, instead of dumping the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << "seed " << c.seed << " over " << c.before.size() << " tests";
}

class ShuffleOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ShuffleOrder, MatchesReference) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(shuffled_names(c.seed, tests_named(c.before)), c.after);
}

const std::string COEXISTS = "coexists_with_morvantel_reorientation_on_clear";
const std::string EMITS = "emits_auto_pick_on_clean_startup";
const std::string MIRETH = "rejects_mireth_wrapper_agent_type";
const std::string HANDOFF = "rejects_silently_when_handoff_child";

// The first three are the worked example; the rest were computed with an independent
// implementation at development time and cover names longer than a hash block.
INSTANTIATE_TEST_SUITE_P(
    Seeds, ShuffleOrder,
    ::testing::Values(
        OrderCase{0, {"a", "b", "c"}, {"c", "b", "a"}},
        OrderCase{1, {"a", "b", "c"}, {"b", "c", "a"}},
        OrderCase{42, {"a", "b", "c"}, {"a", "c", "b"}},
        OrderCase{7, {COEXISTS, EMITS, MIRETH, HANDOFF}, {EMITS, HANDOFF, MIRETH, COEXISTS}},
        OrderCase{12345678901234567890ULL,
                  {COEXISTS, EMITS, MIRETH, HANDOFF},
                  {COEXISTS, EMITS, HANDOFF, MIRETH}},
        OrderCase{3, {EMITS, MIRETH, HANDOFF}, {HANDOFF, EMITS, MIRETH}}));

TEST(ShuffleTests, SingleTestStaysAndEmptyListIsUntouched) {
  // The seeds include both ends of the 64-bit range, 0 and ~0ULL.
  for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, ~0ULL}) {
    EXPECT_EQ(shuffled_names(seed, tests_named({"only"})), std::vector<std::string>{"only"});
    std::vector<TestDescriptor> none;
    shuffle_tests(seed, none);
    EXPECT_TRUE(none.empty());
  }
}

TEST(ShuffleTests, SameSeedAndSelectionGiveSameOrder) {
  for (std::uint64_t seed = 0; seed < 32; ++seed) {
    EXPECT_EQ(shuffled_names(seed, suite_registry()), shuffled_names(seed, suite_registry()));
  }
}

TEST(ShuffleOrderPermutation, EveryIndexAppearsOnceAndSeedsReachSeveralOrders) {
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("t" + std::to_string(i));
  }
  std::vector<ShuffleKey> keys;
  // The keys are built in a second loop, once names is complete, so names can't reallocate while
  // keys exist.
  for (const std::string& name : names) {
    keys.push_back({name, false});
  }
  std::set<std::vector<std::size_t>> seen;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::vector<std::size_t> order = shuffle_order(seed, keys);
    // The order is recorded before the sort below; recorded after it, every seed would add 0 to 5
    // and the set would hold one entry.
    seen.insert(order);
    std::sort(order.begin(), order.end());
    // Sorted, a permutation of six must be exactly 0 to 5; a repeated or lost index, such as 0, 0,
    // 2, 3, 4, 5, shows up here.
    ASSERT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "seed " << seed;
  }
  // 200 seeds over 720 orders: a seed that is ignored, or a swap rule that never
  // reaches some positions, collapses this count.
  EXPECT_GT(seen.size(), 100u);
}

TEST(ShuffleTests, RunIndexTravelsWithItsTest) {
  std::vector<std::pair<std::size_t, TestDescriptor>> indexed;
  const std::vector<TestDescriptor> registry = suite_registry();
  for (std::size_t i = 0; i < registry.size(); ++i) {
    indexed.emplace_back(i, registry[i]);
  }
  shuffle_tests(7, indexed);

  std::vector<std::string> names;
  for (const auto& [run_index, test] : indexed) {
    names.push_back(test.name);
    // run_index still refers to the unshuffled registry, so equal names show that index and test
    // moved together.
    EXPECT_EQ(test.name, registry[run_index].name);
  }
  // Pairs must come out in the same order as bare tests under seed 7: the element type has no
  // influence on the shuffle.
  EXPECT_EQ(names, shuffled_names(7, registry));
}

}  // namespace
}  // namespace testrun
