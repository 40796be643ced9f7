#include "runner/execution/shard_tests.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/execution/select_tests.hpp"
#include "selftests/selection/registry_fixture.hpp"

namespace testrun {
namespace {

using selftest::mixed_registry;
using selftest::names_of;
using selftest::plain_test;

std::vector<TestDescriptor> numbered(std::size_t count) {
  std::vector<TestDescriptor> tests;
  for (std::size_t i = 0; i < count; ++i) {
    tests.push_back(plain_test("t" + std::to_string(i)));
  }
  return tests;
}

// Over all shards of a selection every test is kept exactly once, each shard keeps the
// selection's order, and shard sizes differ by at most one; also with more shards than
// tests and with no tests.
TEST(KeepShard, ShardsTogetherKeepEveryTestOnce) {
  for (const std::size_t count : {0u, 1u, 4u, 12u}) {
    for (const std::size_t total : {1u, 2u, 3u, 5u, 13u}) {
      std::map<std::string, int> kept;
      std::size_t smallest = count;
      std::size_t largest = 0;
      for (std::size_t index = 0; index < total; ++index) {
        std::vector<TestDescriptor> shard = numbered(count);
        keep_shard({total, index}, shard);
        std::vector<std::string> expected;
        for (std::size_t position = index; position < count; position += total) {
          expected.push_back("t" + std::to_string(position));
        }
        EXPECT_EQ(names_of(shard), expected) << index << " of " << total;
        for (const TestDescriptor& test : shard) {
          ++kept[test.name];
        }
        smallest = std::min(smallest, shard.size());
        largest = std::max(largest, shard.size());
      }
      EXPECT_EQ(kept.size(), count) << count << " tests in " << total << " shards";
      for (const auto& [name, times] : kept) {
        EXPECT_EQ(times, 1) << name;
      }
      EXPECT_LE(largest - smallest, 1u);
    }
  }
}

// The shard is taken from the selection, not from the registry: filters come first, and
// the ignored mode's changes stay on the kept copies.
TEST(KeepShard, SelectionIsShardedAfterFilters) {
  RunOptions options;
  options.skip_filters = {"must_fail"};
  options.ignored_mode = IgnoredMode::Include;
  options.shard = TestShard{2, 0};
  const std::vector<TestDescriptor> selected = select_tests(options, mixed_registry());
  // Selection before sharding: alpha, ignored_probe, omega, timing_probe.
  EXPECT_EQ(names_of(selected), (std::vector<std::string>{"alpha", "omega"}));
  options.shard = TestShard{2, 1};
  const std::vector<TestDescriptor> other = select_tests(options, mixed_registry());
  ASSERT_EQ(names_of(other), (std::vector<std::string>{"ignored_probe", "timing_probe"}));
  EXPECT_FALSE(other[0].ignore);
  EXPECT_TRUE(other[1].is_benchmark());
}

// Whether a run selects anything decides whether it is supervised; it must agree with
// the selection for every shard, also past the end of a small selection.
TEST(KeepShard, AnyTestSelectedAgreesWithTheShardsSelection) {
  RunOptions options;
  options.skip_filters = {"must_fail"};  // four tests left of the mixed registry
  for (const std::size_t total : {1u, 2u, 3u, 4u, 5u, 9u}) {
    for (std::size_t index = 0; index < total; ++index) {
      options.shard = TestShard{total, index};
      EXPECT_EQ(any_test_selected(options, mixed_registry()),
                !select_tests(options, mixed_registry()).empty())
          << index << " of " << total;
    }
  }
  options.shard = TestShard{5, 4};
  EXPECT_FALSE(any_test_selected(options, mixed_registry()));
  options.shard = TestShard{5, 3};
  EXPECT_TRUE(any_test_selected(options, mixed_registry()));
}

}  // namespace
}  // namespace testrun
