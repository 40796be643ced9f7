#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selftest {

// What a child process left behind.
struct ChildResult {
  std::string out;
  std::string err;
  int exit_code = -1;   // when it exited
  int term_signal = 0;  // when a signal ended it
};

// Runs a program with arguments; `env` replaces the whole environment when given.
// Standard input is empty.
ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::optional<std::map<std::string, std::string>>& env = std::nullopt);

// Starts a program with `actions` applied to its descriptors; `env` replaces the whole
// environment when given; with `own_group` it leads a process group of its own, which a
// test can signal whole, as a terminal does. Returns posix_spawn's error number (0 on
// success).
int spawn_child(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                const std::optional<std::map<std::string, std::string>>& env,
                const posix_spawn_file_actions_t& actions, bool own_group = false);

// Starts a program with empty standard input and its standard output and error written to
// the files `out_path` and `err_path`, as spawn_child does otherwise.
int spawn_to_files(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& out_path,
                   const std::string& err_path, bool own_group = false);

// Waits for a started child and records how it ended.
void wait_child(pid_t pid, ChildResult& result);

// The current environment with some variables set and others removed.
std::map<std::string, std::string> environment_with(const std::map<std::string, std::string>& set,
                                                    const std::vector<std::string>& remove = {});

// Replaces every run of digits that follows "' (" and ends in ")" with "TID", so that
// abort messages compare whole.
std::string mask_thread_ids(std::string text);

}  // namespace selftest
