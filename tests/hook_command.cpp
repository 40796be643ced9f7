/*
 * Builds the description of one program start as a plain value; no process is started here,
 * run_hook_command does that from the finished value. sibling_command settles the program and any
 * runner prefix first, and hook_command then appends its argument and environment changes. The
 * setters return the object itself, so calls chain.
 */
#include "tests/hook_command.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "runner/core/environment.hpp"
#include "runner/execution/abort.hpp"
#include "tests/sibling_locator.hpp"
#include "tests/step_error.hpp"
#include "tests/suite_source.hpp"
#include "tests/target_runner.hpp"

namespace testrun {

HookCommand& HookCommand::set_env(std::string name, std::string value) {
  env_changes.push_back({std::move(name), std::move(value)});
  return *this;
}

// No value means the variable is absent in the child, unlike set_env with an empty string, which
// leaves it present.
HookCommand& HookCommand::remove_env(std::string name) {
  env_changes.push_back({std::move(name), std::nullopt});
  return *this;
}

HookCommand& HookCommand::set_stdin(std::string bytes) {
  stdin_bytes = std::move(bytes);
  return *this;
}

HookCommand& HookCommand::watch_stdout(std::string part) {
  stdout_parts.push_back(std::move(part));
  return *this;
}

HookCommand& HookCommand::watch_stderr(std::string part) {
  stderr_parts.push_back(std::move(part));
  return *this;
}

HookCommand sibling_command(std::string_view name) {
  const std::string candidate = locate_sibling(name);
  struct stat info;
  std::optional<StepError> lookup_error;
  // stat follows symbolic links, so a link to a regular file passes.
  if (::stat(candidate.c_str(), &info) != 0) {
    lookup_error = StepError::os(errno, candidate);
  } else if (!S_ISREG(info.st_mode)) {
    lookup_error = StepError::described("not a regular file", "invalid input", candidate);
  }
  if (lookup_error) {
    abort_test(std::string(name) + " binary must be built: " + lookup_error->rendering(),
               registered_site(82, 57));
  }

  HookCommand command;
  if (auto runner = target_runner(Environment::process())) {
    command.program = runner->front();
    command.search_path = true;
    // The order matters: a runner of {"emu", "-q"} gives program "emu" and arguments "-q",
    // candidate, and whatever a caller appends later reaches the sibling, not the runner. The
    // runner must hold at least one piece.
    command.arguments.assign(runner->begin() + 1, runner->end());
    command.arguments.push_back(candidate);
  } else {
    command.program = candidate;
  }
  return command;
}

HookCommand hook_command(const std::string& home) {
  HookCommand command = sibling_command("vesk");
  command.arguments.push_back("plugin-session-start");
  command.set_env("ZOR_HOME", home)
      .set_env("HOME", home)
      .set_env("USERPROFILE", home)
      .remove_env("VESK_HANDOFF_CHILD")
      .remove_env("ZOR_TRAMPOLINE_GUARD")
      .remove_env("VESK_ECHO_COMMUNE")
      .remove_env("VESK_SKIP_RESUME")
      .remove_env("RARIVI_CODE_TEAM_NAME");
  return command;
}

}  // namespace testrun
