#include "runner/authoring/main_settings.hpp"

namespace testrun {

RunSettings& main_run_settings() {
  // Filled before main, like the registry, from any file's static initialisers.
  static RunSettings settings = [] {
    RunSettings cpp;
    cpp.conventions = Conventions::Cpp;
    return cpp;
  }();
  return settings;
}

}  // namespace testrun
