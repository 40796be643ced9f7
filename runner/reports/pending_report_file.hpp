#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runner/core/byte_sink.hpp"

namespace testrun {

// A report file that appears only complete. Its bytes go to a file in the directory of
// the path that has no name yet (or, where the system has no such files, a hidden
// temporary name there); commit() gives the file its name in one rename, replacing what
// was there. A file never committed leaves nothing behind: an unnamed file vanishes with
// the process whatever ends it, and a temporary name is removed when the object goes.
// Only a regular file is ever replaced: a symbolic link is followed to the file it names
// (created when missing), and a device, FIFO or socket is written in place as the run
// goes. Errors are thrown as IoError naming the report's path.
class PendingReportFile final : public ByteSink {
 public:
  // Opens the directory and the file at once, so that a path that cannot be written (a
  // directory among them) fails before any test runs, and a test that changes the
  // working directory changes nothing.
  static std::unique_ptr<PendingReportFile> create(std::string path);

  PendingReportFile(const PendingReportFile&) = delete;
  PendingReportFile& operator=(const PendingReportFile&) = delete;
  ~PendingReportFile() override;

  void write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() >= BUFFER_LIMIT)
      write_buffer();
  }
  void flush() override { write_buffer(); }
  void commit();

 private:
  // Report lines are small; collecting them keeps a run of many tests from making a
  // system call per line.
  static constexpr std::size_t BUFFER_LIMIT = 64 * 1024;
  struct Native;  // the system's handles

  PendingReportFile(std::string path, std::unique_ptr<Native> native);
  // The same on every system (pending_report_file.cpp); only where the bytes go differs.
  void write_buffer();
  int descriptor() const;  // of the file being written

  std::string path_;  // as given, for errors
  std::unique_ptr<Native> native_;
  bool committed_ = false;
  std::string buffer_;
};

}  // namespace testrun
