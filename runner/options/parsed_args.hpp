#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/options/option_spec.hpp"

namespace testrun {

// The command line cut into option occurrences and free arguments. Queries take an option's
// name: one character means the short name, anything longer the long name.
class ParsedArgs {
 public:
  explicit ParsedArgs(std::vector<OptionSpec> table);

  std::string program_name;
  std::vector<std::string> free;

  bool is_present(std::string_view name) const;
  // The value of the first occurrence, if any.
  std::optional<std::string> value_of(std::string_view name) const;
  // The values of all occurrences, in command-line order.
  std::vector<std::string> values_of(std::string_view name) const;

  // For the parser: the table it reads and where it records occurrences.
  const std::vector<OptionSpec>& table() const { return table_; }
  void add_occurrence(std::size_t row, std::optional<std::string> value);
  std::size_t occurrence_count(std::size_t row) const { return occurrences_[row].size(); }

 private:
  std::optional<std::size_t> row_named(std::string_view name) const;

  std::vector<OptionSpec> table_;
  // One list per table row; a flag's occurrences carry no value.
  std::vector<std::vector<std::optional<std::string>>> occurrences_;
};

}  // namespace testrun
