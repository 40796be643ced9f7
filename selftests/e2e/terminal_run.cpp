/*
 * Gives a child process one side of a pseudo-terminal as standard output and collects what it
 * writes from the other side. The output is read to its end first, then the child is waited for,
 * and the text is cleaned and masked last. A missing terminal yields no result, while a program
 * that cannot start throws.
 */
#include "selftests/e2e/terminal_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "selftests/support/child_process.hpp"

namespace e2e {

std::optional<SuiteRun> run_suite_on_terminal(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const Settings& settings) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0)
      ::close(master);
    return std::nullopt;
  }
  // Held open until the child has its own copy, so that the master never reads an end
  // before the child has written.
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    ::close(master);
    return std::nullopt;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, terminal, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      selftest::spawn_child(pid, program, args, clean_environment(settings), actions);
  // The parent's copy of the terminal must be closed before the read loop: while it stayed open,
  // the master would never report an end and the loop would block.
  posix_spawn_file_actions_destroy(&actions);
  ::close(terminal);
  if (spawned != 0) {
    ::close(master);
    throw std::runtime_error("cannot start " + program);
  }

  // The master reads an error (EIO) once the child's side is closed and drained.
  std::string raw;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      raw.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  // Waiting before the loop could hang, as a child blocks once the terminal's buffer is full.
  selftest::ChildResult child;
  selftest::wait_child(pid, child);

  std::string out;
  for (const char c : raw) {
    // The terminal writes "\n" as "\r\n"; dropping every '\r' also drops any the program wrote
    // itself.
    if (c != '\r')
      out += c;
  }
  SuiteRun run;
  run.unmasked_out = out;
  run.out = mask_varying(out);
  // Signal 11 gives -11, exit code 101 stays 101.
  run.status = child.term_signal != 0 ? -child.term_signal : child.exit_code;
  return run;
}

}  // namespace e2e
