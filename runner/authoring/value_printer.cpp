#include "runner/authoring/value_printer.hpp"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "runner/core/quoted_text.hpp"
#include "runner/core/utf8.hpp"
#include "runner/execution/demangle.hpp"

namespace testrun::detail {
namespace {

// Shortest text that reads back as the same number.
template <class F>
std::string shortest(F number) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, result.ptr);
}

// Plain data, no destructor: thread-locals with one are unsafe where they are emulated.
thread_local int g_print_depth = 0;

}  // namespace

PrintDepth::PrintDepth() {
  ++g_print_depth;
}

PrintDepth::~PrintDepth() {
  --g_print_depth;
}

bool PrintDepth::too_deep() const {
  return g_print_depth > MAX_PRINT_DEPTH;
}

std::string print_text(std::string_view text) {
  // Well-formed UTF-8 is kept as it is; each byte of an ill-formed sequence is shown as
  // \xHH. The report reads the output as UTF-8, so raw, two texts that differ only there
  // would both show U+FFFD and a failing comparison would look equal.
  std::string out = "\"";
  std::size_t run_start = 0;
  const auto end_run = [&](std::size_t run_end) {
    const std::string quoted = quoted_text(text.substr(run_start, run_end - run_start));
    out.append(quoted, 1, quoted.size() - 2);
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::ptrdiff_t length = utf8_sequence_length(text, pos);
    if (length > 0) {
      pos += static_cast<std::size_t>(length);
      continue;
    }
    end_run(pos);
    for (const std::size_t stop = pos + static_cast<std::size_t>(-length); pos < stop; ++pos) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[pos]));
      out += escaped;
    }
    run_start = pos;
  }
  end_run(pos);
  out += '"';
  return out;
}

std::string print_char(char c) {
  // The same escapes as texts, between single quotes.
  if (c == '\'')
    return "'\\''";
  if (c == '"')
    return "'\"'";
  const std::string quoted = print_text(std::string_view(&c, 1));
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

std::string print_signed(long long number) {
  return std::to_string(number);
}

std::string print_unsigned(unsigned long long number) {
  return std::to_string(number);
}

std::string print_float(float number) {
  return shortest(number);
}

std::string print_double(double number) {
  return shortest(number);
}

std::string print_long_double(long double number) {
  return shortest(number);
}

std::string print_pointer(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", pointer);
  return buffer;
}

std::string print_placeholder(const std::type_info& type) {
  return "<value of type " + demangle(type.name()) + ">";
}

std::string print_enum(const std::type_info& type, std::string underlying) {
  return demangle(type.name()) + "(" + underlying + ")";
}

std::string print_streamed(void (*write)(std::ostream&, const void*), const void* value) {
  std::ostringstream stream;
  write(stream, value);
  return std::move(stream).str();
}

}  // namespace testrun::detail
