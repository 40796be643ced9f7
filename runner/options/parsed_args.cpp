/*
 * Stores what the parser found as one occurrence list per table row, and answers queries by name.
 * Each query goes through row_named; an unknown name reads as not given.
 */
#include "runner/options/parsed_args.hpp"

namespace testrun {

// The second initializer reads table_, so table_ must stay declared before occurrences_.
ParsedArgs::ParsedArgs(std::vector<OptionSpec> table)
    : table_(std::move(table)), occurrences_(table_.size()) {}

std::optional<std::size_t> ParsedArgs::row_named(std::string_view name) const {
  for (std::size_t row = 0; row < table_.size(); ++row) {
    const std::string& candidate =
        name.size() == 1 ? table_[row].short_name : table_[row].long_name;
    // Without the empty check, an empty name would match a row that has no long name, such as Z.
    if (!candidate.empty() && candidate == name) {
      return row;
    }
  }
  return std::nullopt;
}

bool ParsedArgs::is_present(std::string_view name) const {
  const auto row = row_named(name);
  return row && !occurrences_[*row].empty();
}

std::optional<std::string> ParsedArgs::value_of(std::string_view name) const {
  const auto row = row_named(name);
  if (!row) {
    return std::nullopt;
  }
  // Occurrences without a value are skipped.
  for (const auto& occurrence : occurrences_[*row]) {
    if (occurrence) {
      return occurrence;
    }
  }
  return std::nullopt;
}

std::vector<std::string> ParsedArgs::values_of(std::string_view name) const {
  std::vector<std::string> values;
  const auto row = row_named(name);
  if (!row) {
    return values;
  }
  for (const auto& occurrence : occurrences_[*row]) {
    if (occurrence) {
      values.push_back(*occurrence);
    }
  }
  return values;
}

// The row must be an index into table().
void ParsedArgs::add_occurrence(std::size_t row, std::optional<std::string> value) {
  occurrences_[row].push_back(std::move(value));
}

}  // namespace testrun
