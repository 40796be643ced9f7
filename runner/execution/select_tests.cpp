#include "runner/execution/select_tests.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "runner/execution/name_filter.hpp"
#include "runner/execution/shard_tests.hpp"

namespace testrun {
namespace {

bool matches_any(const RunOptions& options, const TestDescriptor& test,
                 const std::vector<std::string>& filters) {
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
    return filter_matches(test, filter, options.filter_exact, options.conventions);
  });
}

// Whether the test passes the name filters, the skip filters, the exclusion of tests
// expected to fail and the ignored mode (the shard aside).
bool passes_filters(const RunOptions& options, const TestDescriptor& test) {
  if (!options.filters.empty() && !matches_any(options, test, options.filters))
    return false;
  // A test launcher's filter narrows what the command line selects.
  if (options.launcher_filter &&
      !filter_matches(test, *options.launcher_filter, options.filter_exact, options.conventions))
    return false;
  if (matches_any(options, test, options.skip_filters))
    return false;
  if (options.exclude_expected_failures && test.expected_failure.kind != ExpectedFailure::Kind::No)
    return false;
  return options.ignored_mode != IgnoredMode::Only || test.ignore;
}

}  // namespace

std::vector<std::size_t> select_test_indices(const RunOptions& options,
                                             const std::vector<TestDescriptor>& registered) {
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < registered.size(); ++i) {
    if (passes_filters(options, registered[i]))
      selected.push_back(i);
  }
  // Sharded in registry order, before any shuffling: shards agree on the positions
  // without sharing a seed, and a listing shows the shard that a run would run.
  if (options.shard) {
    keep_shard(*options.shard, selected);
  }
  return selected;
}

TestDescriptor selected_copy(const RunOptions& options, const TestDescriptor& test) {
  TestDescriptor copy = test;
  if (options.ignored_mode != IgnoredMode::Normal)
    copy.ignore = false;
  return copy;
}

std::vector<TestDescriptor> select_tests(const RunOptions& options,
                                         const std::vector<TestDescriptor>& registered) {
  std::vector<TestDescriptor> selected;
  for (std::size_t index : select_test_indices(options, registered))
    selected.push_back(selected_copy(options, registered[index]));
  return selected;
}

bool any_test_selected(const RunOptions& options, const std::vector<TestDescriptor>& registered) {
  // A shard's first test is the one at its index among the filtered tests.
  const std::size_t needed = options.shard ? options.shard->index + 1 : 1;
  std::size_t passed = 0;
  for (const TestDescriptor& test : registered) {
    if (passes_filters(options, test) && ++passed == needed)
      return true;
  }
  return false;
}

}  // namespace testrun
