#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "runner/supervision/wire_records.hpp"

namespace testrun {

// What the test process has running or lying about that must not outlive it: the process
// groups of the programs its tests started and the temporary directories they made. The
// records come from the test process, which a test can forge, so only what is plainly the
// run's own is kept: a group led by a child of the test process, and a real directory
// (no link) owned by this user and made since the run began, removed at the end only if
// it is still that very directory.
class Leftovers {
 public:
  // `started`: a moment before the test process was started.
  Leftovers(pid_t test_process, std::chrono::system_clock::time_point started)
      : test_process_(test_process), run_start_(started) {}

  void on(TempDirRecord& record);
  void on(const GroupRecord& record);

  // Kills the groups still registered, then removes the directories still registered.
  void clean_up();

 private:
  struct Dir {
    std::string path;
    dev_t device;
    ino_t inode;
  };

  pid_t test_process_;
  std::chrono::system_clock::time_point run_start_;
  std::vector<Dir> temp_dirs_;
  std::vector<pid_t> groups_;
};

}  // namespace testrun
