#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace testrun {

// An I/O failure of a report, log or listing. Thrown on the runner's thread only; the
// runner entry turns it into "error: io error when listing tests: {}".
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  IoError(const std::string& what, int error_number)
      : std::runtime_error(what), os_error_(error_number) {}

  // The operating system's error number when the failure was one (0 otherwise).
  int os_error() const { return os_error_; }

 private:
  int os_error_ = 0;
};

// The diagnostic rendering of an operating-system error: its message, code and kind.
std::string render_os_error(int error_number);

// How the runner words an I/O error that ends a run, after "error: ": "io error when
// listing tests: " and the error's rendering.
std::string report_error_text(const IoError& error);

// An IoError for the current `errno` (or the given error number).
IoError io_error_from_errno(int error_number);
// The same, tied to the file it concerns: the rendering ends with " at " and the path in
// quotes, so that the report says which file failed.
IoError io_error_from_errno(int error_number, std::string_view path);
// An error about the file at `path`, made from one that did not name it.
IoError io_error_at(const IoError& error, std::string_view path);

}  // namespace testrun
