#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/options/parsed_args.hpp"

namespace testrun {

// Either the cut command line or a one-line failure message (no trailing line break).
struct CommandLineResult {
  std::optional<ParsedArgs> args;
  std::string error;

  bool ok() const { return args.has_value(); }
};

// Cuts the full argument list (program name first) into options, option values and free
// arguments, using the parsing option table. Writes nothing.
CommandLineResult parse_command_line(const std::vector<std::string>& args);

}  // namespace testrun
