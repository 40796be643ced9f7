#pragma once

#include <sys/types.h>

#include <string>

#include "runner/reports/report_path.hpp"

namespace testrun {

// The POSIX side's own pieces of the walk, for the other POSIX files that open report
// files through it.

// openat, tried again while a signal cuts it short.
int open_at_retrying(int dir_fd, const char* name, int flags, mode_t mode = 0);

// Where a report path leads once its links are followed as report_path.hpp says, the entry `name`
// of the directory open as `dir_fd`, or, for a link of procfs, the path as given. Throws
// IoError naming the path.
struct ReportTarget {
  int dir_fd = -1;        // an O_PATH descriptor the caller closes; -1 for a link of procfs
  std::string name;       // the entry within it
  std::string walked;     // the entry's path as walked, the links followed (the path for procfs)
  bool in_place = false;  // a device, FIFO, socket or procfs link: written where it is
  int descriptor = -1;    // this process's descriptor a procfs link leads to (/dev/stdout)
};

ReportTarget resolve_report_target(const std::string& path);

}  // namespace testrun
