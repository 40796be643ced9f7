/*
 * Takes the first candidate that is set and not empty, in the order given, with a fixed folder as
 * the last resort.
 */
#include "runner/core/temporary_directory.hpp"

namespace testrun {

std::string temporary_directory(const std::optional<std::string>& test_tmpdir,
                                const std::optional<std::string>& tmpdir) {
  // Pointers, so that the list copies neither string.
  for (const std::optional<std::string>* candidate : {&test_tmpdir, &tmpdir}) {
    if (*candidate && !(*candidate)->empty())
      return **candidate;
  }
  return "/tmp";
}

std::string temporary_directory(const SettingsSnapshot& settings) {
  return temporary_directory(settings.test_tmpdir, settings.tmpdir);
}

}  // namespace testrun
