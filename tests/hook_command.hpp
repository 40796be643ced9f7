#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testrun {

// One change to the inherited environment: set `name` to `value`, or remove it.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
  friend bool operator==(const EnvChange&, const EnvChange&) = default;
};

// Everything needed to start the sibling program once. No working-directory change and
// no time limit.
struct HookCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<EnvChange> env_changes;  // the last change of a name counts
  std::optional<std::string> stdin_bytes;
  // Whether `program` is a command name looked up on PATH (a runner prefix's first piece)
  // rather than a path started as it is.
  bool search_path = false;
  // Texts a check will look for in each output: searched for as the output is read
  // (HookOutcome::stdout_contains), not in a pass over all of it afterwards.
  std::vector<std::string> stdout_parts = {};
  std::vector<std::string> stderr_parts = {};

  HookCommand& set_env(std::string name, std::string value);
  HookCommand& remove_env(std::string name);
  HookCommand& set_stdin(std::string bytes);
  HookCommand& watch_stdout(std::string part);
  HookCommand& watch_stderr(std::string part);

  friend bool operator==(const HookCommand&, const HookCommand&) = default;
};

// The command that starts the sibling `name`: located, checked to be a regular file
// (aborts otherwise), and wrapped in the target runner when one is set.
HookCommand sibling_command(std::string_view name);

// `vesk plugin-session-start` with its home pointed at `home` and the variables that would
// change the hook's behaviour removed; the same for every check but for `home`.
HookCommand hook_command(const std::string& home);

}  // namespace testrun
