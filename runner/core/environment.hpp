#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Read access to environment settings. A variable that is absent or whose value is not
// valid UTF-8 reads as absent. The runner reads it once, into a SettingsSnapshot; tests
// use a fixed map instead of the live environment.
class Environment {
 public:
  static Environment process();
  static Environment fixed(std::map<std::string, std::string, std::less<>> vars);

  std::optional<std::string> get(std::string_view name) const;
  // The value as it is, for settings that name a path: a path need not be text.
  std::optional<std::string> get_bytes(std::string_view name) const;

 private:
  std::optional<std::map<std::string, std::string, std::less<>>> vars_;
};

}  // namespace testrun
