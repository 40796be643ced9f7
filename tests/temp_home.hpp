#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "runner/core/expected.hpp"
#include "tests/home_owner_mark.hpp"
#include "tests/step_error.hpp"

namespace testrun {

// A fresh directory, ".tmp" plus six random letters or digits under the system temporary
// directory, removed with everything in it when released (errors ignored). It carries the
// mark of its owner (home_owner_mark.hpp), and the first home a process creates starts
// the removal of the homes that runs killed outright left in the same directory.
class TempHome {
 public:
  static constexpr std::size_t MAX_ATTEMPTS = 65536;

  static Expected<TempHome, StepError> create();
  // The creation loop with a given base and name source (one name per attempt).
  static Expected<TempHome, StepError> create_in(const std::string& base,
                                                 const std::function<std::string()>& next_name);

  TempHome(TempHome&& other) noexcept;
  TempHome& operator=(TempHome&&) = delete;
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::string& path() const { return path_; }

 private:
  explicit TempHome(std::string path)
      : path_(std::move(path)), mark_(HomeOwnerMark::place(path_)) {}
  std::string path_;
  HomeOwnerMark mark_;
};

// $TEST_TMPDIR when set and non-empty, else $TMPDIR likewise, else "/tmp"; made absolute. On
// Windows the directory that the system's temporary-path query returns.
std::string system_temp_dir();

}  // namespace testrun
