/*
 * Turns the minimum-stack setting into a worker stack size, which the process computes once and
 * then keeps.
 */
#include "runner/execution/stack_size.hpp"

#include <algorithm>

#include <charconv>
#include <optional>
#include <string_view>

namespace testrun {
namespace {

std::optional<std::size_t> parse_size(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit, so "64k" is rejected whole rather than read as 64; a
  // value too large for size_t fails as well.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace

std::size_t stack_size_from(const SettingsSnapshot& settings) {
  if (settings.min_stack) {
    if (const auto parsed = parse_size(*settings.min_stack))
      return std::max(*parsed, MIN_WORKER_STACK_SIZE);
  }
  return DEFAULT_STACK_SIZE;
}

std::size_t worker_stack_size() {
  static const std::size_t size = stack_size_from(process_settings());
  return size;
}

}  // namespace testrun
