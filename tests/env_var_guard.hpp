#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Points ZOR_HOME of the suite process at a check's home and, when released, puts back
// the value it had before (or removes it when it had none, or none that was valid text).
// Changes the process environment: hold ENV_LOCK for its whole life.
class EnvVarGuard {
 public:
  static constexpr std::string_view NAME = "ZOR_HOME";

  // Aborts the check when the variable cannot be set.
  static EnvVarGuard set(const std::string& home);

  EnvVarGuard(const EnvVarGuard&) = delete;
  EnvVarGuard& operator=(const EnvVarGuard&) = delete;
  // Aborts the check when the variable cannot be restored or removed (only reported when
  // the check is already aborting).
  ~EnvVarGuard() noexcept(false);

  const std::optional<std::string>& previous() const { return previous_; }

 private:
  explicit EnvVarGuard(std::optional<std::string> previous) : previous_(std::move(previous)) {}
  std::optional<std::string> previous_;
};

// The two failure messages, with the operating system's error text.
std::string set_env_failure_message(std::string_view name, std::string_view value,
                                    int error_number);
std::string remove_env_failure_message(std::string_view name, int error_number);

}  // namespace testrun
