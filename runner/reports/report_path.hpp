#pragma once

#include <optional>
#ifndef _WIN32
#include <sys/types.h>
#endif
#include <string>

namespace testrun {

// How the frame reaches the files a run writes (report files, the log). On POSIX a path is
// walked one component at a time from held directory descriptors, and a symbolic link is
// followed only where the system's guard for shared folders would follow it for another
// user: in a sticky world-writable directory (/tmp) only a link owned by this user or by
// the directory's owner. Every component counts, the last one and the folders before it,
// and what is checked is what is opened, so a link put in place between the two changes
// nothing. A link of procfs (/dev/stdout leads to /proc/self/fd/1) names an open file,
// not a path that could be replaced, and is taken as it is. Windows opens paths as given.

// Opens the log at `path` for writing, created (0644) when missing, with `flags` added
// (O_TRUNC or O_APPEND); the descriptor is private to the process. Throws IoError naming
// `path`.
int open_log_path(const std::string& path, int flags);

// What tells the file the path leads to from any other: the directory that holds the
// entry and the entry's name, once the links are followed. None for a device, FIFO, socket
// or descriptor of procfs, which are written where they are and may be shared on purpose,
// or for a path that cannot be walked (opening it then says why).
std::optional<std::string> report_file_identity(const std::string& path);

#ifndef _WIN32
// POSIX: openat, tried again while a signal cuts it short.
int open_at_retrying(int dir_fd, const char* name, int flags, mode_t mode = 0);

// POSIX: where a report path leads once its links are followed as above, the entry `name`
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

#endif

}  // namespace testrun
