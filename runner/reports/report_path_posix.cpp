#include "runner/reports/report_path_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "runner/core/io_error.hpp"
#include "runner/core/open_flags.hpp"
#include "runner/core/quoted_text.hpp"

namespace testrun {
namespace {

// The system's own limit on links followed in one lookup.
constexpr int LINK_HOPS = 40;
// procfs's magic number: its links name open files, not paths that could be replaced.
constexpr long PROC_FILE_SYSTEM = 0x9fa0;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& dir, std::string_view name) {
  if (dir.empty())
    return std::string(name);
  return dir.ends_with('/') ? dir + std::string(name) : dir + "/" + std::string(name);
}

// The components of `path` in order, put before those still to walk. A path that ends in
// a slash must end in a directory: "." stands for that.
void put_in_front(std::deque<std::string>& rest, std::string_view path) {
  std::deque<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string_view::npos)
      to = path.size();
    if (to > from)
      parts.emplace_back(path.substr(from, to - from));
    from = to + 1;
  }
  if (path.ends_with('/'))
    parts.emplace_back(".");
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

// N when the link is /proc/PID/fd/N (reached as /proc/self/fd/N, /dev/fd/N, ...) with this
// process's id, else -1.
int own_descriptor(const std::string& link) {
  char* real = ::realpath(directory_of(link).c_str(), nullptr);
  if (real == nullptr)
    return -1;
  const std::string dir = real;
  std::free(real);
  const std::string own = "/proc/" + std::to_string(::getpid());
  const bool ours = dir == own + "/fd" || (dir.starts_with(own + "/task/") && dir.ends_with("/fd"));
  const std::string_view number = std::string_view(link).substr(link.rfind('/') + 1);
  if (!ours || number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  int descriptor = 0;
  for (const char digit : number)
    descriptor = descriptor * 10 + (digit - '0');
  return descriptor;
}

// The target of the link open as `link_fd` (O_PATH, not followed): the very link that was
// checked, whatever the name holds by now.
std::string read_link(int link_fd, const std::string& path) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(link_fd, "", target.data(), target.size());
    if (n < 0)
      throw io_error_from_errno(errno, path);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Following the links of the frame's own walk bypasses the system's guard, so the walk
// applies it itself (and whatever fs.protected_symlinks says): without this a link another
// user planted in /tmp would have a privileged run overwrite the file it names.
void check_link_may_be_followed(int dir_fd, const struct stat& link, const std::string& shown,
                                const std::string& path) {
  struct stat dir;
  if (::fstat(dir_fd, &dir) != 0)
    throw io_error_from_errno(errno, path);
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (!shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid)
    return;
  throw IoError("the symbolic link " + quoted_text(shown) +
                " lies in a sticky world-writable directory and belongs neither to this user "
                "nor to the directory's owner, so it is not followed: " +
                render_os_error(EACCES) + " at " + quoted_text(path));
}

bool on_procfs(int dir_fd) {
  struct statfs system;
  return ::fstatfs(dir_fd, &system) == 0 && system.f_type == PROC_FILE_SYSTEM;
}

// Closes a descriptor when the walk leaves it, however it leaves.
class HeldDir {
 public:
  explicit HeldDir(int fd) : fd_(fd) {}
  HeldDir(const HeldDir&) = delete;
  HeldDir& operator=(const HeldDir&) = delete;
  ~HeldDir() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  void replace(int fd) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

constexpr int WALK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

int open_root(const std::string& path) {
  const int fd = open_at_retrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  return fd;
}

}  // namespace

int open_at_retrying(int dir_fd, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// One walk of a report path, a component at a time from held folder descriptors: `rest`
// holds the components still to walk, links' targets put in front of it as they are read.
class ReportPathWalk {
 public:
  explicit ReportPathWalk(const std::string& path) : path_(path), dir_(-1) {}

  ReportTarget run() {
    if (path_.empty())
      throw io_error_from_errno(ENOENT, path_);
    put_in_front(rest_, path_);
    const bool absolute = path_.starts_with('/');
    dir_.replace(absolute ? open_root(path_)
                          : open_at_retrying(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_.get() < 0)
      throw io_error_from_errno(errno, path_);
    walked_ = absolute ? "/" : "";
    while (!rest_.empty()) {
      const std::string name = std::move(rest_.front());
      rest_.pop_front();
      if (std::optional<ReportTarget> target = step(name, rest_.empty()))
        return std::move(*target);
    }
    throw io_error_from_errno(EISDIR, path_);  // "/" or nothing at all
  }

 private:
  // One component; the target when the walk ends at it.
  std::optional<ReportTarget> step(const std::string& name, bool last) {
    if (name == "." || name == "..") {
      dots(name, last);
      return std::nullopt;
    }
    HeldDir node(open_at_retrying(dir_.get(), name.c_str(), WALK_FLAGS));
    if (node.get() < 0) {
      const int error = errno;
      if (error == ENOENT && last)
        return ReportTarget{dir_.release(), name, joined(walked_, name), false};
      // A link to "dir/" that does not exist yet names a directory, not a file to create.
      const bool only_dots = rest_.size() == 1 && rest_.front() == ".";
      throw io_error_from_errno(error == ENOENT && only_dots ? EISDIR : error, path_);
    }
    struct stat st;
    if (::fstat(node.get(), &st) != 0)
      throw io_error_from_errno(errno, path_);
    if (S_ISLNK(st.st_mode))
      return link(node.get(), st, name, last);
    if (last) {
      if (S_ISDIR(st.st_mode))
        throw io_error_from_errno(EISDIR, path_);
      return ReportTarget{dir_.release(), name, joined(walked_, name), !S_ISREG(st.st_mode)};
    }
    if (!S_ISDIR(st.st_mode))
      throw io_error_from_errno(ENOTDIR, path_);
    dir_.replace(node.release());
    walked_ = joined(walked_, name);
    return std::nullopt;
  }

  void dots(const std::string& name, bool last) {
    if (last)
      throw io_error_from_errno(EISDIR, path_);  // a directory can hold no report
    if (name == "..") {
      const int up = open_at_retrying(dir_.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0)
        throw io_error_from_errno(errno, path_);
      dir_.replace(up);
    }
    walked_ = joined(walked_, name);
  }

  // The link `name`, open as `link_fd`: followed where the rule allows.
  std::optional<ReportTarget> link(int link_fd, const struct stat& st, const std::string& name,
                                   bool last) {
    const std::string shown = joined(walked_, name);
    if (on_procfs(dir_.get())) {
      if (last)
        return ReportTarget{-1, "", path_, true, own_descriptor(shown)};
      // /proc/self, /proc/self/cwd: the system's own walk, nobody's planted link.
      const int followed =
          open_at_retrying(dir_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (followed < 0)
        throw io_error_from_errno(errno, path_);
      dir_.replace(followed);
      walked_ = shown;
      return std::nullopt;
    }
    check_link_may_be_followed(dir_.get(), st, shown, path_);
    if (++hops_ > LINK_HOPS)
      throw io_error_from_errno(ELOOP, path_);
    const std::string target = read_link(link_fd, path_);
    if (target.empty())
      throw io_error_from_errno(ENOENT, path_);
    put_in_front(rest_, target);
    if (target.starts_with('/')) {
      dir_.replace(open_root(path_));
      walked_ = "/";
    }
    return std::nullopt;
  }

  const std::string& path_;
  std::deque<std::string> rest_;
  HeldDir dir_;
  std::string walked_;
  int hops_ = 0;
};

}  // namespace

ReportTarget resolve_report_target(const std::string& path) {
  return ReportPathWalk(path).run();
}

int open_log_path(const std::string& path, int flags) {
  const ReportTarget target = resolve_report_target(path);
  const HeldDir dir(target.dir_fd);
  const int all = flags | O_WRONLY | O_CREAT | PRIVATE_FILE_FLAGS;
  // A procfs link is opened as the system opens it (a pipe behind /dev/stdout reopens
  // fine); anything else exactly where the walk found it, never through a link put there
  // since.
  const int fd = target.dir_fd < 0
                     ? open_at_retrying(AT_FDCWD, path.c_str(), all, 0644)
                     : open_at_retrying(dir.get(), target.name.c_str(), all | O_NOFOLLOW, 0644);
  if (fd < 0)
    throw io_error_from_errno(errno, path);
  return fd;
}

std::optional<std::string> report_file_identity(const std::string& path) {
  ReportTarget target;
  try {
    target = resolve_report_target(path);
  } catch (const IoError&) {
    return std::nullopt;
  }
  const HeldDir dir(target.dir_fd);
  struct stat st;
  if (target.in_place || ::fstat(dir.get(), &st) != 0)
    return std::nullopt;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + target.name;
}

}  // namespace testrun
