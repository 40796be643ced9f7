#include "runner/authoring/dies_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/settings_snapshot.hpp"
#include "runner/core/temporary_directory.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/supervision/signal_name.hpp"

extern char** environ;

namespace testrun::detail {
namespace {

// Settings of the parent's run that must not reach the child: it writes no report files,
// takes no shard, no order and no trap of its own, and leaves a test launcher's files,
// filter and timeout to the parent; its supervision and capture are set on its command
// line and below.
constexpr std::string_view DROPPED_SETTINGS[] = {JUNIT_FILE_SETTING,
                                                 JSON_FILE_SETTING,
                                                 TOTAL_SHARDS_SETTING,
                                                 SHARD_INDEX_SETTING,
                                                 GENERIC_TOTAL_SHARDS_SETTING,
                                                 GENERIC_SHARD_INDEX_SETTING,
                                                 SHARD_STATUS_FILE_SETTING,
                                                 SHUFFLE_SETTING,
                                                 KILL_AFTER_SETTING,
                                                 BREAK_ON_FAILURE_SETTING,
                                                 NO_SUPERVISION_SETTING,
                                                 DIES_STATEMENT_SETTING,
                                                 NOCAPTURE_SETTING,
                                                 THREADS_SETTING,
                                                 XML_OUTPUT_FILE_SETTING,
                                                 TEST_ONLY_SETTING,
                                                 PREMATURE_EXIT_FILE_SETTING,
                                                 UNDECLARED_OUTPUTS_SETTING,
                                                 WARNINGS_FILE_SETTING,
                                                 TEST_TIMEOUT_SETTING};

bool dropped(const char* entry) {
  const std::string_view text(entry);
  for (const std::string_view name : DROPPED_SETTINGS) {
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == '=')
      return true;
  }
  return false;
}

std::string marker_path() {
  static std::atomic<unsigned long> counter{0};
  return temporary_directory(process_settings()) + "/testrun-dies-" + std::to_string(::getpid()) +
         "-" + std::to_string(counter.fetch_add(1) + 1);
}

std::string read_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[256];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::string status_text(int status) {
  if (WIFSIGNALED(status))
    return "it was ended by " + signal_name(WTERMSIG(status));
  return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

void append_to_marker(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0)
    return;
  while (::write(fd, text.data(), text.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal) {
#ifndef __linux__
  static_cast<void>(test_name);
  static_cast<void>(ordinal);
  return {DiesChildEnd::Kind::Unavailable, "the suite's own program is found on Linux only"};
#else
  const std::string marker = marker_path();
  const int created = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (created < 0)
    return {DiesChildEnd::Kind::Unavailable, marker + ": " + std::strerror(errno)};
  ::close(created);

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
  env.push_back(std::string(DIES_STATEMENT_SETTING) + "=" + std::to_string(ordinal) + ":" + marker);
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The child's output would bypass the test's capture: it goes nowhere. Its own process
  // group lets the frame kill it with everything it started if the run ends first.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
  if (error != 0) {
    ::unlink(marker.c_str());
    return {DiesChildEnd::Kind::Unavailable, program + ": " + std::strerror(error)};
  }
  register_process_group(child);
  // Whatever the statement started and left behind goes with it, before the child is
  // reaped: until then its id, the group's, is nobody else's.
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  ::kill(-child, SIGKILL);
  forget_process_group(child);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string seen = read_file(marker);
  ::unlink(marker.c_str());

  if (!seen.starts_with(DIES_REACHED))
    return {DiesChildEnd::Kind::NotReached, status_text(status)};
  if (seen.size() > DIES_REACHED.size())
    return {DiesChildEnd::Kind::Returned, seen.substr(DIES_REACHED.size())};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {DiesChildEnd::Kind::ExitedZero, {}};
  return {DiesChildEnd::Kind::Died, {}};
#endif
}

}  // namespace testrun::detail
