/*
 * Appends each line through a stream opened and closed within the call, keeping no state.
 */
#include "runner/core/warnings_file.hpp"

#include <fstream>

namespace testrun {

void copy_warning(const std::optional<std::string>& path, std::string_view warning) {
  if (!path)
    return;
  std::ofstream file(*path, std::ios::binary | std::ios::app);
  file << warning << '\n';
}

}  // namespace testrun
