#pragma once

#include <string>
#include <string_view>

struct stat;

namespace testrun {

// A run's hold on a file it writes (a report file, the log), kept for the whole run: a
// second run that would write the same file at the same time stops before any test
// instead of silently replacing the first one's report. The hold is nothing on disk, so
// nothing is left behind however a run ends, and it is gone with the last process of the
// run. Windows runs take none.
class ReportPathLock {
 public:
  ReportPathLock() = default;  // holds nothing
  ReportPathLock(ReportPathLock&& other) noexcept;
  ReportPathLock& operator=(ReportPathLock&& other) noexcept;
  ReportPathLock(const ReportPathLock&) = delete;
  ReportPathLock& operator=(const ReportPathLock&) = delete;
  ~ReportPathLock();

  // The hold on the entry `name` of the directory open as `dir_fd` (POSIX), whatever the
  // entry is now. Throws IoError naming `path` when another run holds it.
  static ReportPathLock for_entry(int dir_fd, std::string_view name, const std::string& path);
  // The hold on the file at `path` (its entry, as for_entry, once the links are followed
  // as report_path.hpp says), created (empty) when missing. Throws IoError naming `path`
  // when it cannot be opened or another run holds it.
  static ReportPathLock for_file(const std::string& path);

 private:
  explicit ReportPathLock(int fd) : fd_(fd) {}
  static ReportPathLock take(const struct stat& file, std::string_view name,
                             const std::string& path);
  int fd_ = -1;
};

}  // namespace testrun
