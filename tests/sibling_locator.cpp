/*
 * Finds a built program by name, first through its environment setting, then as a file near the
 * running executable. When neither gives a path, the check is aborted with a message that scans
 * the environment for settings of the same prefix and lists the names found there.
 */
#include "tests/sibling_locator.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "runner/core/quoted_text.hpp"
#include "runner/execution/abort.hpp"
#include "tests/own_executable.hpp"

extern char** environ;

namespace testrun {
namespace {

std::optional<std::string> beside_own_executable(std::string_view name) {
  const auto exe = own_executable();
  if (!exe)
    return std::nullopt;
  std::filesystem::path dir = exe->parent_path();
  // For an executable /b/deps/suite the search moves from /b/deps to /b.
  if (dir.filename() == "deps")
    dir = dir.parent_path();
  const std::string file_name = std::string(name) + std::string(executable_suffix());
  const std::string candidate = (dir / file_name).string();
  struct stat info;
  // Existence is the whole test: a directory of that name passes too.
  if (::stat(candidate.c_str(), &info) != 0)
    return std::nullopt;
  return candidate;
}

// Names of the other programs the build system made known, in environment order.
std::vector<std::string> known_program_names() {
  std::vector<std::string> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with(SIBLING_PATH_PREFIX))
      continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
      continue;
    // The prefix holds no equals sign, so the subtraction cannot wrap: in TESTRUN_BIN_tool=/b/tool
    // the sign is at 16 and the prefix is 12 long, leaving the 4 characters of "tool".
    names.emplace_back(
        text.substr(SIBLING_PATH_PREFIX.size(), equals - SIBLING_PATH_PREFIX.size()));
  }
  return names;
}

std::string missing_setting_message(const std::string& setting) {
  std::string message = "`" + setting + "` is unset\n";
  const std::vector<std::string> names = known_program_names();
  if (names.empty()) {
    message +=
        "help: if this is running within a unit test, move it to an integration test to gain "
        "access to `" +
        setting + "`";
    return message;
  }
  message += "help: available binary names are ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      message += ", ";
    message += quoted_text(names[i]);
  }
  return message;
}

}  // namespace

std::string locate_sibling(std::string_view name) {
  const std::string setting = std::string(SIBLING_PATH_PREFIX) + std::string(name);
  // A variable set to an empty value is not null, so it still wins over the file search.
  if (const char* value = std::getenv(setting.c_str()))
    return value;
  if (auto candidate = beside_own_executable(name))
    return *candidate;
  // This call must not return, as no value follows it.
  abort_test(missing_setting_message(setting));
}

}  // namespace testrun
