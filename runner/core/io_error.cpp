/*
 * Builds IoError objects and their texts: an error number becomes a message, code and kind, with a
 * quoted path added where one is given. The number is also kept in the error itself, so os_error()
 * still works after a path is added.
 */
#include "runner/core/io_error.hpp"

#include "runner/core/quoted_text.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace testrun {
namespace {

// Numbers without a case give "uncategorized", so the rendered text has a kind for every number.
std::string_view error_kind(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EEXIST:
      return "already exists";
    case EPIPE:
      return "broken pipe";
    case EINTR:
      return "interrupted";
    case EAGAIN:
      return "would block";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "not a directory";
    case ENOSPC:
      return "storage full";
    case EROFS:
      return "read-only filesystem";
    case EINVAL:
      return "invalid input";
    case EBADF:
      return "bad file descriptor";
    case ENOMEM:
      return "out of memory";
    default:
      return "uncategorized";
  }
}

}  // namespace

std::string render_os_error(int error_number) {
  // Copied at once, because a later strerror call may overwrite the buffer. ENOENT, number 2, ends
  // in "(os error 2, kind: not found)".
  std::string text = std::strerror(error_number);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ", kind: ";
  text += error_kind(error_number);
  text += ")";
  return text;
}

IoError io_error_from_errno(int error_number, std::string_view path) {
  return IoError(render_os_error(error_number) + " at " + quoted_text(path), error_number);
}

// Extends the finished text instead of rendering the number again, so an error whose os_error() is
// 0 keeps its own message. An error that already names a path would end up with two.
IoError io_error_at(const IoError& error, std::string_view path) {
  return IoError(std::string(error.what()) + " at " + quoted_text(path), error.os_error());
}

IoError io_error_from_errno(int error_number) {
  return IoError(render_os_error(error_number), error_number);
}

std::string report_error_text(const IoError& error) {
  return std::string("io error when listing tests: ") + error.what();
}

}  // namespace testrun
