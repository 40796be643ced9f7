/*
 * Lays down on disk a session directory that describes the calling process. The directory comes
 * first, then the empty marker, then the JSON record, and the first step that fails aborts the
 * check. Both files go through one helper, which reports errors as values.
 */
#include "tests/write_live_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "runner/core/console_write.hpp"
#include "runner/core/open_flags.hpp"
#include "tests/failed_result.hpp"
#include "tests/live_session_record.hpp"
#include "tests/suite_source.hpp"

namespace testrun {
namespace {

// Creates or truncates `path` and writes all of `bytes`; the error names the path.
std::optional<StepError> write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | PRIVATE_FILE_FLAGS, 0644);
  if (fd < 0)
    return StepError::os(errno, path);
  // The write error is held in its own variable, so the close that follows cannot overwrite it
  // through errno.
  if (const int error = write_fd_all(fd, bytes)) {
    ::close(fd);
    return StepError::os(error, path);
  }
  // Some file systems report a failed write only at close, so this result counts as well.
  if (::close(fd) != 0)
    return StepError::os(errno, path);
  return std::nullopt;
}

}  // namespace

void write_live_session(const std::string& home, const std::string& id,
                        const std::string& session_id) {
  const std::filesystem::path session_dir = std::filesystem::path(home) / "veskery" / id;
  std::error_code ec;
  std::filesystem::create_directories(session_dir, ec);
  if (ec)
    abort_failed_result(StepError::os(ec.value(), session_dir.string()), registered_site(107, 32));

  if (auto error = write_file((session_dir / "ready").string(), "")) {
    abort_failed_result(*error, registered_site(108, 40));
  }

  const auto parent_pid = static_cast<std::uint64_t>(::getpid());
  // Using the suite's own process id means the record names a process that is running for as long
  // as the suite does, which a search for live sessions requires.
  const LiveSessionRecord record{
      .vesk_id = id,
      .started = "2026-05-16 00:00:00 PDT",
      .mode = "listen",
      .pid = static_cast<std::uint64_t>(::getpid()),
      .session_id = session_id,
      .state = "live",
      .parent_pid = parent_pid,
  };
  if (auto error = write_file((session_dir / "info.json").string(), record.to_compact_json())) {
    abort_failed_result(*error, registered_site(121, 79));
  }
}

}  // namespace testrun
