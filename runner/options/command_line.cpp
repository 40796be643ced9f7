/*
 * Walks the arguments once from left to right and sorts each into a free argument, a long option
 * or a group of short letters. The option helpers take the loop index by reference, so an option
 * that uses up the next argument moves the walk past it. Occurrences are recorded by table row,
 * and the check for repeated options runs after the walk, so an unrecognized option or a missing
 * value is refused first.
 */
#include "runner/options/command_line.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testrun {
namespace {

Unexpected<std::string> failure(std::string message) {
  return Unexpected(std::move(message));
}

std::string quoted_failure(std::string_view before, std::string_view name, std::string_view after) {
  std::string message(before);
  message += '\'';
  message += name;
  message += '\'';
  message += after;
  return message;
}

std::optional<std::size_t> find_row(const std::vector<OptionSpec>& table, std::string_view name,
                                    bool short_form) {
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string& candidate = short_form ? table[row].short_name : table[row].long_name;
    // Rows that lack this form are skipped, so the empty name in `--=x` matches none of them.
    if (!candidate.empty() && candidate == name) {
      return row;
    }
  }
  return std::nullopt;
}

// Length of the character starting at `text[at]`, so that an unknown non-ASCII letter is
// named whole rather than as a broken byte.
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  // Counts only the continuation bytes that are really there: 0xC3 0xA9 gives 2, but 0xC3 before
  // an `x` or at the end of the text gives 1. The result is at least 1, so the loop in
  // short_options moves on with every call.
  std::size_t available = 1;
  while (available < length && at + available < text.size() &&
         (static_cast<unsigned char>(text[at + available]) & 0xC0) == 0x80) {
    ++available;
  }
  return available;
}

// Takes an option's value from the next argument, whatever it looks like.
std::optional<std::string> next_value(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size()) {
    return std::nullopt;
  }
  // Even `--` is used up as a value here, and then does not end the options.
  return args[++i];
}

// A `--name` or `--name=value` argument; the refusal, if any.
std::optional<std::string> long_option(const std::vector<std::string>& args, std::size_t& i,
                                       ParsedArgs& parsed) {
  const std::string_view body = std::string_view(args[i]).substr(2);
  // The first `=` splits, so `--a=b=c` has the name `a` and the value `b=c`. Without one, the npos
  // length makes the name the whole body.
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  std::optional<std::string> inline_value;
  if (equals != std::string_view::npos) {
    inline_value = std::string(body.substr(equals + 1));
  }

  // A one-character name is looked up among the short names only, so `--x` finds the same row as
  // `-x`.
  const auto row = find_row(parsed.table(), name, name.size() == 1);
  if (!row) {
    return quoted_failure("Unrecognized option: ", name, "");
  }
  if (parsed.table()[*row].takes_value) {
    // `--name=` holds an empty value, which still counts as given: the next argument is left
    // alone.
    if (!inline_value) {
      inline_value = next_value(args, i);
    }
    if (!inline_value) {
      return quoted_failure("Argument to option ", name, " missing");
    }
    parsed.add_occurrence(*row, std::move(inline_value));
  } else {
    if (inline_value) {
      return quoted_failure("Option ", name, " does not take an argument");
    }
    parsed.add_occurrence(*row, std::nullopt);
  }
  return std::nullopt;
}

// A `-abc` argument: flags, up to the first letter that takes a value, which ends the
// token; the refusal, if any.
std::optional<std::string> short_options(const std::vector<std::string>& args, std::size_t& i,
                                         ParsedArgs& parsed) {
  const std::string_view letters = std::string_view(args[i]).substr(1);
  for (std::size_t at = 0; at < letters.size();) {
    const std::string_view name = letters.substr(at, character_length(letters, at));
    at += name.size();
    const auto row = find_row(parsed.table(), name, true);
    if (!row) {
      return quoted_failure("Unrecognized option: ", name, "");
    }
    if (!parsed.table()[*row].takes_value) {
      parsed.add_occurrence(*row, std::nullopt);
      continue;
    }
    std::optional<std::string> value;
    // The rest of the token is the value as it stands: if `n` takes one, `-n4` gives `4` and
    // `-n=4` gives `=4`.
    if (at < letters.size()) {
      value = std::string(letters.substr(at));
    } else {
      value = next_value(args, i);
    }
    if (!value) {
      return quoted_failure("Argument to option ", name, " missing");
    }
    parsed.add_occurrence(*row, std::move(value));
    break;
  }
  return std::nullopt;
}

// The first option given more than once that may be given only once, in table order.
std::optional<std::string> repeated_option(const ParsedArgs& parsed) {
  const std::vector<OptionSpec>& table = parsed.table();
  for (std::size_t row = 0; row < table.size(); ++row) {
    // Short and long spellings record under the same row, so using each once counts as two.
    if (!table[row].repeatable && parsed.occurrence_count(row) > 1) {
      const std::string& name =
          table[row].long_name.empty() ? table[row].short_name : table[row].long_name;
      return quoted_failure("Option ", name, " given more than once");
    }
  }
  return std::nullopt;
}

}  // namespace

Expected<ParsedArgs, std::string> parse_command_line(const std::vector<std::string>& args,
                                                     Conventions conventions) {
  ParsedArgs parsed(parsing_option_table(conventions));
  parsed.program_name = args.empty() ? "..." : args.front();

  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone `-` are free arguments. The size test comes first, so that
    // arg[0] here and arg[1] below exist.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.free.push_back(arg);
      continue;
    }
    // Only the first `--` is dropped: a later one meets options_ended above and becomes a free
    // argument.
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    auto refused = arg[1] == '-' ? long_option(args, i, parsed) : short_options(args, i, parsed);
    if (refused) {
      return failure(std::move(*refused));
    }
  }
  if (auto refused = repeated_option(parsed)) {
    return failure(std::move(*refused));
  }
  return parsed;
}

}  // namespace testrun
