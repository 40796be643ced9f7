#include "runner/supervision/leftovers.hpp"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace testrun {
namespace {

// A real directory (no link or junction), and when it was made.
std::optional<FILETIME> directory_made_at(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0)
    return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return std::nullopt;
  return data.ftCreationTime;
}

std::chrono::system_clock::time_point as_time_point(FILETIME t) {
  // 100 ns ticks since 1601, 11644473600 s before the Unix epoch.
  const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  const auto since_1601 = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>(ticks);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          since_1601 - std::chrono::seconds(11644473600)));
}

}  // namespace

// The programs a test process started run in its job, which its supervisor ends with it:
// the group records have nothing to add.
void Leftovers::on(const GroupRecord&) {}

void Leftovers::on(TempDirRecord& record) {
  if (!record.created) {
    std::erase_if(temp_dirs_, [&](const Dir& dir) { return dir.path == record.path; });
    return;
  }
  // A folder that was there before the test process is no home of it; file times may lag
  // a tick behind the clock.
  const std::optional<FILETIME> made = directory_made_at(record.path);
  if (!made || as_time_point(*made) < run_start_ - std::chrono::milliseconds(50))
    return;
  temp_dirs_.push_back({std::move(record.path), 0, 0});
}

void Leftovers::clean_up() {
  for (const Dir& dir : temp_dirs_) {
    if (!directory_made_at(dir.path))
      continue;
    std::error_code ignored;
    std::filesystem::remove_all(dir.path, ignored);
  }
  temp_dirs_.clear();
}

}  // namespace testrun
