/*
 * Runs a program to its end with its three standard streams on pipes and hands back both outputs
 * and the wait status. run_piped spawns the child, starts one reader thread per output, and only
 * then feeds the input, so a child that writes before it has read everything cannot block both
 * sides. An empty optional means that the pipes or the spawn failed.
 */
#include "spawn_piped.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace bench {
namespace {

// The pointers lead into the strings' own buffers, so the strings must stay alive and unchanged
// until the spawn is done; the closing null marks the end of the list.
std::vector<char*> c_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
}

void feed(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // SIGPIPE is ignored, so a child that closed its input shows up here as a failed write, and
    // the rest is dropped.
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::optional<PipedRun> run_piped(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env,
                                  const std::optional<std::string>& input) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_copy = argv;
  std::vector<std::string> env_copy = env;
  std::vector<char*> argv_c = c_array(argv_copy);
  std::vector<char*> env_c = c_array(env_copy);
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, argv_c[0], &actions, &attributes, argv_c.data(), env_c.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawn returns its error number directly; no child exists then, so only the parent's ends
  // remain to be closed.
  if (error != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return std::nullopt;
  }

  PipedRun run;
  std::thread out_reader(drain, out[0], std::ref(run.out));
  std::thread err_reader(drain, err[0], std::ref(run.err));
  if (input) {
    std::thread(feed, in[1], std::cref(*input)).join();
  } else {
    ::close(in[1]);
  }
  while (::waitpid(pid, &run.wait_status, 0) < 0 && errno == EINTR) {
  }
  // The readers write into run, so both must have finished before it is returned.
  out_reader.join();
  err_reader.join();
  return run;
}

}  // namespace bench
