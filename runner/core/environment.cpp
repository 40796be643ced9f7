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
  std::string value;
  if (vars_) {
    const auto found = vars_->find(name);
    if (found == vars_->end())
      return std::nullopt;
    value = found->second;
  } else {
    const char* raw = std::getenv(std::string(name).c_str());
    if (raw == nullptr)
      return std::nullopt;
    value = raw;
  }
  if (!is_valid_utf8(value))
    return std::nullopt;
  return value;
}

}  // namespace testrun
