#pragma once

#include <string>
#include <vector>

#include "runner/core/conventions.hpp"
#include "runner/core/expected.hpp"
#include "runner/options/parsed_args.hpp"

namespace testrun {

// Cuts the full argument list (program name first) into options, option values and free
// arguments, using the parsing option table. The error is a one-line message without a
// trailing line break. Writes nothing. The conventions choose the table (--repeat is one
// of the C++ conventions').
Expected<ParsedArgs, std::string> parse_command_line(const std::vector<std::string>& args,
                                                     Conventions conventions = Conventions::Frame);

}  // namespace testrun
