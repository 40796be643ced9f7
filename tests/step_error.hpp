#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Why a step of a check that should not fail did fail: the operating system's error (or a
// described condition), its kind, and the path it is tied to, if any.
class StepError {
 public:
  static StepError os(int error_number, std::optional<std::string> path = std::nullopt);
  static StepError described(std::string_view text, std::string_view kind,
                             std::optional<std::string> path = std::nullopt);

  // "{os text} (os error N, kind: K)" or "{text} (kind: K)", then ` at "{path}"` when tied.
  const std::string& rendering() const { return rendering_; }

 private:
  explicit StepError(std::string rendering) : rendering_(std::move(rendering)) {}
  std::string rendering_;
};

}  // namespace testrun
