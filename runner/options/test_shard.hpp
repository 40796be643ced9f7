#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/expected.hpp"
#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// One of `total` shards of a suite's selected tests: the shard keeps the tests whose
// position in the selection, counted from 0, leaves `index` modulo `total`.
struct TestShard {
  std::size_t total = 1;
  std::size_t index = 0;

  friend bool operator==(const TestShard&, const TestShard&) = default;
};

// The shard from the settings: the runner's own pair when either of it is set, else the
// generic pair; none when neither pair is set. A pair with one half missing, a total that
// is not a positive number, or an index that is not a number below the total is the
// error.
Expected<std::optional<TestShard>, SettingError> shard_from_settings(
    const SettingsSnapshot& settings);

// The placeholder a report or log path may hold for the shard a run is.
inline constexpr std::string_view SHARD_PLACEHOLDER = "{shard}";

// `path` with every SHARD_PLACEHOLDER replaced by "INDEX-of-TOTAL" ("0-of-1" for a run that
// is not sharded), so that the shards of one suite write their reports side by side.
std::string path_for_shard(std::string_view path, const std::optional<TestShard>& shard);

}  // namespace testrun
