#include "runner/execution/empty_selection.hpp"

#include "runner/core/quoted_text.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/select_tests.hpp"

namespace testrun {

std::optional<std::string> empty_selection_error(const RunOptions& options,
                                                 const std::vector<TestDescriptor>& registered) {
  if (options.conventions != Conventions::Cpp || options.allow_empty_selection ||
      (options.filters.empty() && !options.launcher_filter))
    return std::nullopt;
  // What the name filters select, not this shard's part (shards share it out), and before
  // --skip, --ignored and --exclude-should-panic take theirs: those leave a run empty on
  // purpose.
  RunOptions by_name = options;
  by_name.shard.reset();
  by_name.skip_filters.clear();
  by_name.ignored_mode = IgnoredMode::Normal;
  by_name.exclude_expected_failures = false;
  if (any_test_selected(by_name, registered))
    return std::nullopt;
  const std::size_t count = options.filters.size() + (options.launcher_filter ? 1 : 0);
  std::string message = count == 1 ? "no test matches the filter " : "no test matches the filters ";
  std::string_view separator;
  for (const std::string& filter : options.filters) {
    message += separator;
    message += quoted_text(filter);
    separator = ", ";
  }
  if (options.launcher_filter) {
    message += separator;
    message += std::string(TEST_ONLY_SETTING) + "=" + quoted_text(*options.launcher_filter);
  }
  return message;
}

}  // namespace testrun
