/*
 * Finds out which shard of a suite this process runs and writes it into report paths. One pair of
 * settings is picked, checked for having both halves and then parsed, the total first because it
 * bounds the index. An empty optional means no sharding, and path_for_shard reads it as the single
 * shard of a whole run.
 */
#include "runner/options/test_shard.hpp"

#include <string>
#include <string_view>

#include "runner/core/decimal_number.hpp"

namespace testrun {
namespace {

std::string quoted_value(std::string_view name, const std::string& value) {
  std::string text(name);
  text += " is `" + value + "`";
  return text;
}

}  // namespace

Expected<std::optional<TestShard>, SettingError> shard_from_settings(
    const SettingsSnapshot& settings) {
  // One half of the runner's own pair already shuts out the generic pair: an own total beside a
  // generic index ends in the missing-half error, not in a mixed pair.
  const bool own = settings.total_shards || settings.shard_index;
  const std::optional<std::string>& total_value =
      own ? settings.total_shards : settings.generic_total_shards;
  const std::optional<std::string>& index_value =
      own ? settings.shard_index : settings.generic_shard_index;
  const std::string_view total_name = own ? TOTAL_SHARDS_SETTING : GENERIC_TOTAL_SHARDS_SETTING;
  const std::string_view index_name = own ? SHARD_INDEX_SETTING : GENERIC_SHARD_INDEX_SETTING;

  if (!total_value && !index_value) {
    return std::optional<TestShard>{};
  }
  if (!total_value || !index_value) {
    // Exactly one of the two is set here, so testing the total tells both names.
    const std::string_view set = total_value ? total_name : index_name;
    const std::string_view unset = total_value ? index_name : total_name;
    std::string message(set);
    message += " is set but ";
    message += unset;
    message += " is not; sharding needs both.";
    return Unexpected(SettingError(message));
  }

  const auto total = parse_decimal_u64(*total_value);
  if (!total || total.value() == 0) {
    return Unexpected(
        SettingError(quoted_value(total_name, *total_value) + ", should be a positive integer."));
  }
  const auto index = parse_decimal_u64(*index_value);
  if (!index) {
    return Unexpected(
        SettingError(quoted_value(index_name, *index_value) + ", should be a number."));
  }
  // Indexes count from 0: with a total of 4 the last one accepted is 3.
  if (index.value() >= total.value()) {
    std::string message = quoted_value(index_name, *index_value) + ", should be less than ";
    message += total_name;
    message += " (" + *total_value + ").";
    return Unexpected(SettingError(message));
  }
  return std::optional<TestShard>{
      TestShard{static_cast<std::size_t>(total.value()), static_cast<std::size_t>(index.value())}};
}

std::string path_for_shard(std::string_view path, const std::optional<TestShard>& shard) {
  const TestShard whole;
  const TestShard& which = shard ? *shard : whole;
  const std::string text = std::to_string(which.index) + "-of-" + std::to_string(which.total);
  std::string out;
  std::size_t from = 0;
  // The search resumes behind the placeholder in `path`, so inserted text is not scanned again.
  // For shard 1 of 4, "a{shard}b" yields "a", then "1-of-4", and the append after the loop adds
  // "b".
  for (std::size_t at; (at = path.find(SHARD_PLACEHOLDER, from)) != std::string_view::npos;
       from = at + SHARD_PLACEHOLDER.size()) {
    out.append(path.substr(from, at - from));
    out += text;
  }
  out.append(path.substr(from));
  return out;
}

}  // namespace testrun
