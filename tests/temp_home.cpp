#include "tests/temp_home.hpp"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "runner/execution/process_end.hpp"
#include "tests/temp_name_source.hpp"

namespace testrun {

Expected<TempHome, StepError> TempHome::create() {
  const std::string base = system_temp_dir();
  TempNameSource names;
  Expected<TempHome, StepError> home = create_in(base, [&names] { return names.next(); });
  // Once per process, with the first home, whose end waits for it: what earlier runs
  // left goes while this run works in its own.
  static std::once_flag swept;
  if (home.ok())
    std::call_once(swept, [&base] { start_sweep_of_left_over_homes(base); });
  return home;
}

Expected<TempHome, StepError> TempHome::create_in(const std::string& base,
                                                  const std::function<std::string()>& next_name) {
  for (std::size_t attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    std::string path = (std::filesystem::path(base) / next_name()).string();
    // Private to the check (mode 0700), and registered with the process, so that a run
    // that ends while this check still runs (fail-fast, an abort of the runner) removes it.
    const int error = create_temp_dir(path);
    if (error == 0)
      return TempHome(std::move(path));
    if (error != EEXIST)
      return Unexpected(StepError::os(error, base));
  }
  return Unexpected(StepError::described("too many temporary files exist", "already exists", base));
}

TempHome::TempHome(TempHome&& other) noexcept
    : path_(std::move(other.path_)), mark_(std::move(other.mark_)) {
  other.path_.clear();
}

TempHome::~TempHome() {
  if (path_.empty())
    return;
  // The sweep the first home started is over before that home's check ends, so that even
  // a run of one check leaves nothing of the dead runs behind.
  finish_sweep_of_left_over_homes();
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  // Removal can fail for want of a descriptor while other checks hold theirs (a low
  // RLIMIT_NOFILE): the home then stays registered, and the process's end, with the
  // descriptors free again, removes it.
  if (!error)
    forget_temp_dir(path_);
}

}  // namespace testrun
