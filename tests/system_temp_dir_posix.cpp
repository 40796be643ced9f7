#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "runner/core/temporary_directory.hpp"
#include "tests/temp_home.hpp"

namespace testrun {

std::string system_temp_dir() {
  // Read at each call, as the checks' other settings are: a test of the homes points
  // them elsewhere while the suite runs.
  const auto get = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::string base = temporary_directory(get("TEST_TMPDIR"), get("TMPDIR"));
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(base, ignored);
  return absolute.empty() ? base : absolute.string();
}

}  // namespace testrun
