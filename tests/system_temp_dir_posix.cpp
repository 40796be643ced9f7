#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/temp_home.hpp"

namespace testrun {

std::string system_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(base, ignored);
  return absolute.empty() ? base : absolute.string();
}

}  // namespace testrun
