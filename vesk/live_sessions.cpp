/*
 * Searches the session directories for one whose process still runs. Directories are collected and
 * sorted first, then tested one by one until a session passes. The tests run from the marker file
 * through the JSON record to the process check, and a failed test means moving on to the next
 * directory.
 */
#include "vesk/live_sessions.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <variant>
#include <vector>

#include "vesk/json_parser.hpp"
#include "vesk/process_exists.hpp"

namespace vesk {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool process_is_running(const JsonValue* pid) {
  if (pid == nullptr || pid->kind != JsonValue::Kind::Number)
    return false;
  long long number = 0;
  // The whole literal must be consumed as an integer, so "12.5" and "1e3" are refused, as is a
  // number too large for the type.
  const auto [end, error] =
      std::from_chars(pid->text.data(), pid->text.data() + pid->text.size(), number);
  // Zero and negative numbers would address process groups, not one process.
  if (error != std::errc() || end != pid->text.data() + pid->text.size() || number <= 0 ||
      number > static_cast<long long>(INT32_MAX)) {
    return false;
  }
  return process_exists(number);
}

std::optional<LiveSession> live_session_in(const std::filesystem::path& dir) {
  std::error_code ec;
  // With an error code passed, a missing or unreadable marker gives false instead of an exception.
  if (!std::filesystem::is_regular_file(dir / "ready", ec))
    return std::nullopt;
  const auto text = read_file(dir / "info.json");
  if (!text)
    return std::nullopt;
  auto parsed = parse_json(*text);
  const JsonValue* record = std::get_if<JsonValue>(&parsed);
  if (record == nullptr || record->kind != JsonValue::Kind::Object)
    return std::nullopt;
  // An absent state, or one that is not a string, compares unequal to "live" too.
  if (record->string_member("state") != "live")
    return std::nullopt;
  if (!process_is_running(record->member("pid")))
    return std::nullopt;
  // The id comes from the directory name, not from the record.
  return LiveSession{dir.filename().string(), record->string_member("session_id").value_or("")};
}

}  // namespace

std::optional<LiveSession> find_live_session(const std::string& zor_home) {
  std::error_code ec;
  std::vector<std::filesystem::path> dirs;
  // If the directory cannot be opened, ec takes the error and the loop has nothing to visit.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(zor_home) / "veskery", ec)) {
    std::error_code type_error;
    if (entry.is_directory(type_error))
      dirs.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting makes the choice repeatable.
  std::sort(dirs.begin(), dirs.end());
  for (const auto& dir : dirs) {
    if (auto session = live_session_in(dir))
      return session;
  }
  return std::nullopt;
}

}  // namespace vesk
