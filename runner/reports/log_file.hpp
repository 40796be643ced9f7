#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"

namespace testrun {

// The optional plain-text log: one line per result or listed test, written straight to
// the file without a buffer of its own. Errors are thrown as IoError.
class LogFile {
 public:
  // Creates or truncates the file.
  static LogFile open(const std::string& path);
  // Opens the file to add lines at its end (creating it if missing): for the supervising
  // process, which completes the log the test process began.
  static LogFile open_to_append(const std::string& path);

  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // "{result word} {name}[ <{time}>]\n"
  void write_run_line(const TestDescriptor& test, const TestOutcome& outcome,
                      std::optional<Duration> exec_time);
  // "{kind word} {name}\n"
  void write_list_line(const TestDescriptor& test, std::string_view kind_word);

 private:
  LogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void write_all(std::string_view bytes);
  int fd_ = -1;
  std::string path_;  // named in the error when a write fails
};

}  // namespace testrun
