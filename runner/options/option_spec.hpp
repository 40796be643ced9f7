#pragma once

#include <string>
#include <vector>

#include "runner/core/conventions.hpp"

namespace testrun {

// One row of the option table. Either name may be empty, never both.
struct OptionSpec {
  std::string short_name;   // empty or one character
  std::string long_name;    // without the leading "--"
  std::string hint;         // argument placeholder in the help; empty for flags
  std::string description;  // help text; lines separated by '\n'
  bool takes_value = false;
  bool repeatable = false;
  bool gated = false;  // experimental: refused unless -Z unstable-options is given
};

// The options shown in the help, in help order. By the C++ conventions nothing is gated,
// the filters' rows say what they match, and --repeat follows --shuffle-seed.
std::vector<OptionSpec> visible_option_table(Conventions conventions = Conventions::Frame);

// The visible options followed by the hidden ones; the parser's table.
std::vector<OptionSpec> parsing_option_table(Conventions conventions = Conventions::Frame);

}  // namespace testrun
