/*
 * Looks settings up in a fixed map when vars_ holds one, and in the live process environment
 * otherwise.
 */
#include "runner/core/environment.hpp"

#include <cstdlib>

#include "runner/core/utf8.hpp"

namespace testrun {

Environment Environment::process() {
  return Environment{};
}

Environment Environment::fixed(std::map<std::string, std::string, std::less<>> vars) {
  Environment env;
  env.vars_ = std::move(vars);
  return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  std::optional<std::string> value = get_bytes(name);
  if (value && !is_valid_utf8(*value))
    return std::nullopt;
  return value;
}

std::optional<std::string> Environment::get_bytes(std::string_view name) const {
  // An empty fixed map still counts as set, so a missing name never falls through to the live
  // environment.
  if (vars_) {
    const auto found = vars_->find(name);
    if (found == vars_->end())
      return std::nullopt;
    return found->second;
  }
  // getenv needs a terminated string, which a string_view need not be.
  const char* raw = std::getenv(std::string(name).c_str());
  if (raw == nullptr)
    return std::nullopt;
  return std::string(raw);
}

}  // namespace testrun
