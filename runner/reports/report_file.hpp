#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "runner/core/byte_sink.hpp"

namespace testrun {

// A report file that appears only complete. Its bytes go to an unnamed file in the
// directory of the path (or, on a file system without unnamed files, to a hidden
// temporary name there); commit() gives the file its name in one rename, replacing what
// was there. A file never committed leaves nothing behind: an unnamed file vanishes with
// the process whatever ends it, and a temporary name is removed when the object goes.
// Errors are thrown as IoError naming the report's path.
class ReportFile final : public ByteSink {
 public:
  // Opens the directory and the file at once, so that a path that cannot be written
  // fails before any test runs, and a test that changes the working directory changes
  // nothing.
  static std::unique_ptr<ReportFile> create(std::string path);

  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() override;

  void write(std::string_view bytes) override;
  void flush() override;
  void commit();

  const std::string& path() const { return path_; }

 private:
  ReportFile(std::string path, std::string name, int dir_fd, int fd, std::string temp_name);
  void write_buffer();
  std::string link_temporary_name();

  std::string path_;       // as given, for errors
  std::string name_;       // the last component, the name within the directory
  int dir_fd_;
  int fd_;
  std::string temp_name_;  // empty while the file has no name
  pid_t owner_;            // only the creating process removes a temporary name
  bool committed_ = false;
  std::string buffer_;
};

}  // namespace testrun
