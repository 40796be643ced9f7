#include "runner/supervision/leftovers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace testrun {
namespace {

// The parent of process `pid` as /proc tells it; -1 where that cannot be read.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return -1;
  // The command name stands in parentheses and may hold anything: read after the last.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos)
    return -1;
  char state = 0;
  long parent = -1;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
    return -1;
  return static_cast<pid_t>(parent);
}

// When the directory at `path` came to be, as far as the file system tells: its birth
// time where statx has one, else its last status change (which only moves later).
std::optional<std::chrono::system_clock::time_point> made_at(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &st) != 0)
    return std::nullopt;
  const statx_timestamp& t = (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_ctime;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace

void Leftovers::on(TempDirRecord& record) {
  if (!record.created) {
    std::erase_if(temp_dirs_, [&](const Dir& dir) { return dir.path == record.path; });
    return;
  }
  struct stat st {};
  if (::lstat(record.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return;
  // A folder that was there before the test process (a home, the system's own) is no home
  // of it. File times come from a clock that may lag a tick behind: that much slack.
  const auto made = made_at(record.path);
  if (!made || *made < run_start_ - std::chrono::milliseconds(50))
    return;
  temp_dirs_.push_back({std::move(record.path), st.st_dev, st.st_ino});
}

void Leftovers::on(const GroupRecord& record) {
  // 0 and 1 would mean this process's own group and every process; a group the test
  // process did not start is not its to end.
  if (record.group <= 1 || record.group > static_cast<std::uint64_t>(INT32_MAX))
    return;
  const auto group = static_cast<pid_t>(record.group);
  if (record.started) {
    // A leader already gone (and reaped) cannot be checked; the check that started it
    // ended its group before reaping it. One the test process left behind when it died
    // has this process (its subreaper) for a parent.
    const pid_t parent = parent_of(group);
    if (parent == test_process_ || parent == ::getpid())
      groups_.push_back(group);
    return;
  }
  std::erase(groups_, group);
}

void Leftovers::clean_up() {
  for (const pid_t group : groups_)
    ::kill(-group, SIGKILL);
  groups_.clear();
  for (const Dir& dir : temp_dirs_) {
    // Still the directory that was registered, not something put in its place since.
    struct stat st {};
    if (::lstat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dir.device ||
        st.st_ino != dir.inode)
      continue;
    std::error_code ignored;
    std::filesystem::remove_all(dir.path, ignored);
  }
  temp_dirs_.clear();
}

}  // namespace testrun
