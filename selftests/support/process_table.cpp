/*
 * Looks at processes through /proc and waits for things to happen. process_table reads the
 * numbered directories into a list, which live_group_members and children_of filter through
 * pids_where. Such a list is no exact snapshot, because processes can start and end during the
 * walk. gone_within and appears_within look again and again until their limit instead.
 */
#include "selftests/support/process_table.hpp"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace selftest {
namespace {

using namespace std::chrono_literals;

// "pid (comm) state ppid pgrp ...": the command name may hold anything, but ends at the
// last ')'.
bool read_entry(const std::string& pid_text, ProcessEntry& entry) {
  std::ifstream stat("/proc/" + pid_text + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;  // ended meanwhile
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos)
    return false;
  // For "7 (a) b) S 1 7 ..." the rest is " S 1 7 ...", giving state 'S', parent 1 and group 7. The
  // state is stored even if a later field fails, so `entry` counts only after a true result.
  std::istringstream fields(line.substr(name_end + 1));
  long parent = 0;
  long group = 0;
  if (!(fields >> entry.state >> parent >> group))
    return false;
  entry.pid = static_cast<pid_t>(std::stol(pid_text));
  entry.parent = static_cast<pid_t>(parent);
  entry.group = static_cast<pid_t>(group);
  return true;
}

template <class Keep>
std::vector<pid_t> pids_where(Keep keep) {
  std::vector<pid_t> pids;
  for (const ProcessEntry& entry : process_table()) {
    if (keep(entry))
      pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace

std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> table;
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    const std::string name = dir.path().filename().string();
    // Only all-digit names are processes; entries such as "self" and "meminfo" are passed over.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    ProcessEntry entry;
    if (read_entry(name, entry))
      table.push_back(entry);
  }
  return table;
}

std::vector<pid_t> live_group_members(pid_t group) {
  return pids_where([group](const ProcessEntry& e) { return e.group == group && e.state != 'Z'; });
}

std::vector<pid_t> children_of(pid_t parent) {
  return pids_where([parent](const ProcessEntry& e) { return e.parent == parent; });
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  // `waited` adds up the sleeps rather than reading a clock. A limit of 25 ms gives looks at 0,
  // 10, 20 and 30, and the real time can be longer.
  for (auto waited = 0ms;; waited += 10ms) {
    // Signal 0 only asks whether the process exists. A failure with EPERM means that it does, so
    // ESRCH alone counts as gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      return true;
    ProcessEntry entry;
    // kill still succeeds for a zombie, so its state has to come from /proc.
    if (read_entry(std::to_string(pid), entry) && entry.state == 'Z')
      return true;
    if (waited >= limit)
      return false;
    std::this_thread::sleep_for(10ms);
  }
}

bool appears_within(const std::string& path, std::chrono::milliseconds limit) {
  for (auto waited = 0ms;; waited += 10ms) {
    if (std::filesystem::exists(path))
      return true;
    if (waited >= limit)
      return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace selftest
