/*
 * Changes the process environment for the length of a scope: the constructor saves the old value
 * before applying the new one, and the destructor applies what was saved.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace hook_test {

// Sets or removes one variable of the test process and puts the old state back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied, since a later setenv may invalidate getenv's pointer; left empty when unset, so the
    // destructor unsets it again.
    if (const char* old = std::getenv(name_.c_str()))
      previous_ = old;
    apply(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { apply(previous_); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> previous_;
};

inline std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace hook_test
