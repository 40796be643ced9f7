#pragma once

#include <optional>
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

}  // namespace testrun
