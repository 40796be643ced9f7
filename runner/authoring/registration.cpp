#include "runner/authoring/registration.hpp"

namespace testrun::detail {

std::string padded_index(std::size_t index, std::size_t count) {
  const std::size_t width = std::to_string(count).size();
  std::string digits = std::to_string(index);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace testrun::detail
