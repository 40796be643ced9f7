#include "runner/execution/select_tests.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "runner/execution/shard_tests.hpp"

namespace testrun {
namespace {

// Byte comparison on purpose: no case folding, trimming or patterns.
bool matches(std::string_view name, std::string_view filter, bool exact) {
  return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const std::string& filter) { return matches(name, filter, exact); });
}

}  // namespace

std::vector<TestDescriptor> select_tests(const RunOptions& options,
                                         const std::vector<TestDescriptor>& registered) {
  std::vector<TestDescriptor> selected;
  selected.reserve(registered.size());
  for (const TestDescriptor& test : registered) {
    if (!options.filters.empty() &&
        !matches_any(test.name, options.filters, options.filter_exact)) {
      continue;
    }
    if (matches_any(test.name, options.skip_filters, options.filter_exact)) {
      continue;
    }
    if (options.exclude_expected_failures &&
        test.expected_failure.kind != ExpectedFailure::Kind::No) {
      continue;
    }
    if (options.ignored_mode == IgnoredMode::Only && !test.ignore) {
      continue;
    }
    selected.push_back(test);
    if (options.ignored_mode != IgnoredMode::Normal) {
      selected.back().ignore = false;
    }
  }
  // Sharded in registry order, before any shuffling: shards agree on the positions
  // without sharing a seed, and a listing shows the shard that a run would run.
  if (options.shard) {
    keep_shard(*options.shard, selected);
  }
  return selected;
}

}  // namespace testrun
