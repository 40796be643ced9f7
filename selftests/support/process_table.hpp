#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace selftest {

// One process as /proc shows it, for tests that must see what a run left behind.
struct ProcessEntry {
  pid_t pid = 0;
  char state = 0;  // 'Z' for a zombie
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process of the machine that could be read (one may end while it is read).
std::vector<ProcessEntry> process_table();

// The processes of `group` that still live. A zombie counts as gone: nothing reaps the
// orphans in some containers, and a zombie holds no pipe or file.
std::vector<pid_t> live_group_members(pid_t group);

// The processes whose parent is `parent`, zombies included.
std::vector<pid_t> children_of(pid_t parent);

// True once `pid` is gone or a zombie waiting for a reaper that is not the caller's,
// looking every 10 ms until `limit` has passed (once, for a limit of 0).
bool gone_within(pid_t pid, std::chrono::milliseconds limit);

// True once `path` exists, looking every 10 ms until `limit` has passed.
bool appears_within(const std::string& path, std::chrono::milliseconds limit);

}  // namespace selftest
