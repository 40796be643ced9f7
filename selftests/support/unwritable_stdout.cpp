/*
 * Runs a program whose standard output cannot take any writes and returns its standard error and
 * how it ended. The value of `how` picks the file action for descriptor 1; after that the path is
 * the same in each case: spawn_child, read_all on the error pipe, then wait_child.
 */
#include "selftests/support/unwritable_stdout.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace selftest {
namespace {

// With a single stream to read, a blocking loop is enough and no poll is needed. An error other
// than EINTR ends it with the text so far, and the descriptor stays open for the caller to close.
std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

ChildResult run_child_with_unwritable_stdout(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::map<std::string, std::string>& env,
                                             UnwritableStdout how) {
  int err_pipe[2];
  // -1 marks that no output pipe was made, which the cleanup after the spawn tests for.
  int out_pipe[2] = {-1, -1};
  if (pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (how == UnwritableStdout::ClosedPipe) {
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    // Nobody can ever read: the child's first write meets a broken pipe.
    close(out_pipe[0]);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else if (how == UnwritableStdout::FullDevice) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    // With descriptor 1 free, the next file the child opens may get that number.
    posix_spawn_file_actions_addclose(&actions, 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  pid_t pid = 0;
  const int error = spawn_child(pid, program, args, env, actions);
  posix_spawn_file_actions_destroy(&actions);
  if (out_pipe[1] >= 0)
    close(out_pipe[1]);
  // This process's write end must be closed before read_all, or end of file never comes.
  close(err_pipe[1]);
  if (error != 0) {
    close(err_pipe[0]);
    throw std::runtime_error("spawn failed: " + std::string(std::strerror(error)));
  }
  ChildResult result;
  // Reading to the end comes before the wait, so a child with much to say on standard error cannot
  // block on a full pipe.
  result.err = read_all(err_pipe[0]);
  close(err_pipe[0]);
  wait_child(pid, result);
  return result;
}

}  // namespace selftest
