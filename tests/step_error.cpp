/*
 * Builds the one string a step error carries: the description with its kind comes first, then the
 * quoted path when there is one.
 */
#include "tests/step_error.hpp"

#include "runner/core/io_error.hpp"
#include "runner/core/quoted_text.hpp"

namespace testrun {
namespace {

std::string tie_to_path(std::string text, const std::optional<std::string>& path) {
  if (path) {
    text += " at ";
    text += quoted_text(*path);
  }
  return text;
}

}  // namespace

StepError StepError::os(int error_number, std::optional<std::string> path) {
  return StepError(tie_to_path(render_os_error(error_number), path));
}

// Text "no reply" with kind "other" gives "no reply (kind: other)", and a path is added after the
// bracket.
StepError StepError::described(std::string_view text, std::string_view kind,
                               std::optional<std::string> path) {
  std::string rendering(text);
  rendering += " (kind: ";
  rendering += kind;
  rendering += ")";
  return StepError(tie_to_path(std::move(rendering), path));
}

}  // namespace testrun
