#include "runner/authoring/registration.hpp"

#include <cstdint>
#include <functional>

#include "runner/execution/abort.hpp"

namespace testrun::detail {

std::string padded_index(std::size_t index, std::size_t count) {
  const std::size_t width = std::to_string(count).size();
  std::string digits = std::to_string(index);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

bool register_empty_table(const RegistrationSite& site) {
  const SourceSite place{site.file, static_cast<std::uint32_t>(site.line),
                         static_cast<std::uint32_t>(site.column)};
  // No options: an empty table must not pass as a test expected to fail, or be left out.
  return register_test(
      site, std::function<void()>([place] { abort_test("the table has no rows to test", place); }),
      {});
}

}  // namespace testrun::detail
