#include "runner/authoring/dies_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "runner/authoring/dies_verdict.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/supervision/signal_name.hpp"

extern char** environ;

namespace testrun::detail {
namespace {

bool dropped(const char* entry) {
  const std::string_view text(entry);
  for (const std::string_view name : DIES_CHILD_DROPPED_SETTINGS) {
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == '=')
      return true;
  }
  return false;
}

// The child's descriptors of the notes' pipe and of the statement's standard error.
constexpr int CHILD_NOTES_FD = 3;
constexpr int CHILD_STDERR_FD = 4;
// More notes than any statement's "instead" needs; the rest is dropped.
constexpr std::size_t NOTES_KEPT = std::size_t{1} << 20;

// A pipe whose ends are private to this process (close-on-exec) and numbered above the
// standard descriptors and the child's own, so that the dup2 into the child never meets
// an end that already has its target number (a dup2 onto itself would keep close-on-exec).
struct PrivatePipe {
  int read = -1;
  int write = -1;
  bool open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return false;
    read = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[0]);
    ::close(ends[1]);
    return read >= 0 && write >= 0;
  }
  void close_write() {
    if (write >= 0)
      ::close(write);
    write = -1;
  }
  ~PrivatePipe() {
    close_write();
    if (read >= 0)
      ::close(read);
  }
};

// Bytes read from one pipe, the notes' from their start, the standard error's end.
struct Collected {
  std::string bytes;
  std::size_t keep;
  bool from_end;
  bool open = true;
  // Reads once; false at the end of the pipe or when nothing is there (a pipe made
  // non-blocking).
  bool read_from(int fd) {
    char buffer[16384];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      return errno == EINTR;
    if (got <= 0) {  // the end, or a pipe that cannot be read: never looked at again
      open = false;
      return false;
    }
    if (!from_end) {
      bytes.append(buffer,
                   std::min(static_cast<std::size_t>(got), keep - std::min(keep, bytes.size())));
      return true;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > 2 * keep)
      bytes.erase(0, bytes.size() - keep);
    return true;
  }
  std::string taken() {
    if (from_end && bytes.size() > keep)
      bytes.erase(0, bytes.size() - keep);
    return std::move(bytes);
  }
};

// Whether the child has ended (it stays unreaped).
bool child_ended(pid_t child) {
  siginfo_t ended{};
  return ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT | WNOHANG) == 0 &&
         ended.si_pid == child;
}

// Reads both pipes until the child ends. The pipes' ends do not say it: a process the
// statement started may hold them for ever. A pidfd does; without one, the child is
// looked at every few milliseconds.
void follow_child(pid_t child, int notes_fd, Collected& notes, int stderr_fd, Collected& errors) {
#ifdef SYS_pidfd_open
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  const int pidfd = -1;
#endif
  while (true) {
    pollfd fds[3] = {{notes.open ? notes_fd : -1, POLLIN, 0},
                     {errors.open ? stderr_fd : -1, POLLIN, 0},
                     {pidfd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, pidfd >= 0 ? -1 : 10);
    if (ready < 0 && errno != EINTR)
      break;
    if (ready > 0) {
      if (fds[0].revents != 0)
        notes.read_from(notes_fd);
      if (fds[1].revents != 0)
        errors.read_from(stderr_fd);
      if (fds[2].revents != 0)
        break;
    }
    if (pidfd < 0 && child_ended(child))
      break;
  }
  if (pidfd >= 0)
    ::close(pidfd);
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

// What the pipes still hold once the child is gone; a process it left may hold them open.
void drain(int fd, Collected& collected) {
  if (!collected.open)
    return;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (collected.read_from(fd)) {
  }
}

std::string status_text(int status) {
  if (WIFSIGNALED(status))
    return "it was ended by " + signal_name(WTERMSIG(status));
  return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

bool is_pipe(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

bool open_dies_channel(std::uintptr_t notes, std::uintptr_t standard_error) {
  constexpr std::uintptr_t MOST = static_cast<std::uintptr_t>(std::numeric_limits<int>::max());
  if (notes > MOST || standard_error > MOST)
    return false;
  const int notes_fd = static_cast<int>(notes);
  const int stderr_fd = static_cast<int>(standard_error);
  if (notes_fd <= STDERR_FILENO || stderr_fd <= STDERR_FILENO || notes_fd == stderr_fd ||
      !is_pipe(notes_fd) || !is_pipe(stderr_fd))
    return false;
  // What the test starts from here on does not inherit them.
  ::fcntl(notes_fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(stderr_fd, F_SETFD, FD_CLOEXEC);
  return true;
}

int enter_dies_statement(std::uintptr_t standard_error) {
  std::fflush(stderr);
  ::dup2(static_cast<int>(standard_error), STDERR_FILENO);
  return static_cast<int>(::getpid());
}

bool leave_dies_statement(int entered) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  // A process the statement forked that returned is not the one that ran it.
  return static_cast<int>(::getpid()) == entered;
}

bool write_dies_note(std::uintptr_t notes, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(static_cast<int>(notes), text.data(), text.size());
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The statement's standard error is always taken here: `with_stderr` changes nothing.
DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal, bool) {
#ifndef __linux__
  static_cast<void>(test_name);
  static_cast<void>(ordinal);
  return {DiesChildEnd::Kind::Unavailable, "the suite's own program is found on Linux only", {}};
#else
  PrivatePipe notes_pipe;
  PrivatePipe stderr_pipe;
  if (!notes_pipe.open() || !stderr_pipe.open())
    return {DiesChildEnd::Kind::Unavailable, std::string("a pipe: ") + std::strerror(errno), {}};

  const std::string program = "/proc/self/exe";
  std::vector<std::string> args{
      program, "--exact", "--include-ignored",   "--test-threads=1", "--nocapture", "--color",
      "never", "--",      std::string(test_name)};
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!dropped(*entry))
      env.emplace_back(*entry);
  }
  env.push_back(std::string(NO_SUPERVISION_SETTING) + "=1");
  env.push_back(std::string(DIES_STATEMENT_SETTING) + "=" + std::to_string(ordinal) + ":" +
                std::to_string(CHILD_NOTES_FD) + ":" + std::to_string(CHILD_STDERR_FD));
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The child's output would bypass the test's capture: it goes nowhere, but for the
  // statement's standard error, which comes back through its pipe. Its own process group
  // lets the frame kill it with everything it started if the run ends first.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, notes_pipe.write, CHILD_NOTES_FD);
  posix_spawn_file_actions_adddup2(&actions, stderr_pipe.write, CHILD_STDERR_FD);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = -1;
  start_keeping_process_groups();
  const int error =
      posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  notes_pipe.close_write();
  stderr_pipe.close_write();
  if (error != 0)
    return {DiesChildEnd::Kind::Unavailable, program + ": " + std::strerror(error), {}};
  register_process_group(child);
  Collected notes{{}, NOTES_KEPT, false};
  Collected errors{{}, DIES_STDERR_KEPT, true};
  follow_child(child, notes_pipe.read, notes, stderr_pipe.read, errors);
  // Whatever the statement started and left behind goes with it, before the child is
  // reaped: until then its id, the group's, is nobody else's. A group no longer registered
  // was killed by the frame, whose run is ending.
  ::kill(-child, SIGKILL);
  const bool ended_by_run = !forget_process_group(child);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  drain(notes_pipe.read, notes);
  drain(stderr_pipe.read, errors);
  const std::string seen = notes.taken();
  const std::string said = errors.taken();
  return judge_dies_child({seen, said, status_text(status),
                           WIFEXITED(status) && WEXITSTATUS(status) == 0,
                           WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, ended_by_run});
#endif
}

}  // namespace testrun::detail
