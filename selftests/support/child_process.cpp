/*
 * Starts programs with posix_spawn, collects what they write and records how they end. run_child
 * covers the whole path: it makes two pipes, passes them to spawn_child as file actions, empties
 * them with drain and then reaps the child with wait_child. spawn_to_files uses the same
 * spawn_child but returns at once, so its caller still has to pass the pid to wait_child, or the
 * ended child stays a zombie.
 */
#include "selftests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace selftest {
namespace {

// Waits on both pipes at once: reading one to its end first could block forever while the child is
// stuck writing to the other, full one. It returns when both have reached end of file, which needs
// every process holding a write end to close it, grandchildren included. Both descriptors are
// closed by then, so the caller must not close them again.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // A hangup can arrive as POLLHUP without POLLIN, so any nonzero revents leads to a read,
      // which then returns 0 and ends that stream.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores an entry with a negative descriptor, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

int spawn_child(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                const std::optional<std::map<std::string, std::string>>& env,
                const posix_spawn_file_actions_t& actions, bool own_group) {
  std::vector<std::string> argv_storage{program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into these strings, so argv_storage must be complete before the first pointer is
  // taken: growing it later could move them.
  for (auto& a : argv_storage)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  // An empty map still gives a list holding just the null pointer, so the child gets no variables
  // at all; only nullopt passes on this process's environ.
  if (env) {
    for (const auto& [name, value] : *env)
      env_storage.push_back(name + "=" + value);
    for (auto& e : env_storage)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes its group id, so a test can signal the whole group
    // with kill(-pid, ...).
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  // posix_spawn does not search PATH, so a bare name is taken relative to the current directory.
  // It returns its error number instead of setting errno.
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                env ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

int spawn_to_files(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& out_path,
                   const std::string& err_path, bool own_group) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  const int error = spawn_child(pid, program, args, env, actions, own_group);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void wait_child(pid_t pid, ChildResult& result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives exit_code 3 and leaves term_signal 0; death by signal 9 gives
  // term_signal 9 and leaves exit_code -1.
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.term_signal = WTERMSIG(status);
}

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::optional<std::map<std::string, std::string>>& env) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these four descriptors out of the started program. The copies that dup2
  // makes as 1 and 2 lack the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Room for a run's whole output: what a run writes then never depends on how fast this
  // side reads it (a death in the middle of a write to a full pipe is a case of its own,
  // which the tests that want it make themselves). Best effort: the system's bound wins.
  for (const int fd : {out_pipe[0], err_pipe[0]})
    (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int error = spawn_child(pid, program, args, env, actions);
  posix_spawn_file_actions_destroy(&actions);
  // The write ends must be closed here before drain runs: while this process holds one, the pipe
  // never reaches end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (error != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error("spawn failed: " + std::string(std::strerror(error)));
  }
  ChildResult result;
  // Draining comes before waiting, because a child with more output than the pipe holds cannot
  // exit until somebody reads.
  drain(out_pipe[0], err_pipe[0], result.out, result.err);
  wait_child(pid, result);
  return result;
}

std::map<std::string, std::string> environment_with(const std::map<std::string, std::string>& set,
                                                    const std::vector<std::string>& remove) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removals come first, so a name that is in both `remove` and `set` ends up set.
  for (const auto& name : remove)
    env.erase(name);
  for (const auto& [name, value] : set)
    env[name] = value;
  return env;
}

std::string mask_thread_ids(std::string text) {
  // "thread 'main' (4242) stopped" becomes "thread 'main' (TID) stopped"; a number in parentheses
  // without the quote and space before it is left alone.
  static const std::regex tid("' \\(\\d+\\)");
  return std::regex_replace(text, tid, "' (TID)");
}

}  // namespace selftest
