#include "runner/authoring/registration.hpp"

#include <cstdint>
#include <functional>

#include "runner/authoring/check_context.hpp"
#include "runner/execution/abort.hpp"

namespace testrun::detail {

std::string padded_index(std::size_t index, std::size_t count) {
  // The width comes from `count`, not the last index: index 7 of 120 gives "007", and ten rows run
  // from "00" to "09".
  const std::size_t width = std::to_string(count).size();
  std::string digits = std::to_string(index);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

std::vector<std::string> type_names(std::string_view spelled, std::size_t count) {
  std::vector<std::string_view> pieces(count);
  std::vector<std::string> names;
  // Names are used only if the split gives exactly `count` pieces; otherwise all fall back to
  // positions, so no type gets another's name.
  if (split_top_level(spelled, true, pieces.data(), count) == count) {
    for (const std::string_view piece : pieces)
      names.emplace_back(piece);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      names.push_back(padded_index(i, count));
  }
  return names;
}

bool register_empty_table(const RegistrationSite& site) {
  // Copied into the test by value, since the body runs after `site` is gone.
  const SourceSite place{site.file, static_cast<std::uint32_t>(site.line),
                         static_cast<std::uint32_t>(site.column)};
  // No options: an empty table must not pass as a test expected to fail, or be left out.
  return register_test(
      site, std::function<void()>([place] { abort_test("the table has no rows to test", place); }),
      {});
}

}  // namespace testrun::detail
