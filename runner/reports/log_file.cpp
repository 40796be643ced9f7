/*
 * Turns results and listed tests into text and writes it through a descriptor that one object owns
 * from opening to destruction. The two ways of opening differ only in the flag they pass, and
 * moves hand the descriptor on. The line writers send their text through write_all, which adds the
 * path to a write error.
 */
#include "runner/reports/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/byte_sink.hpp"
#include "runner/core/io_error.hpp"
#include "runner/reports/bench_summary.hpp"
#include "runner/reports/report_path.hpp"
#include "runner/reports/seconds_text.hpp"

namespace testrun {
namespace {

std::string result_word(const TestDescriptor& test, const TestOutcome& outcome) {
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      return "ok";
    case TestOutcome::Kind::Failed:
      return "failed";
    case TestOutcome::Kind::FailedWithMessage:
      return "failed: " + outcome.message;
    case TestOutcome::Kind::Ignored:
      // The reason for ignoring belongs to the descriptor, while a failure's message comes from
      // the outcome.
      return test.ignore_message ? "ignored: " + *test.ignore_message : "ignored";
    case TestOutcome::Kind::TimeLimitExceeded:
      return "failed (time limit exceeded)";
    case TestOutcome::Kind::Benchmarked:
      return bench_summary_text(outcome.bench_samples);
  }
  return {};
}

}  // namespace

LogFile LogFile::open(const std::string& path) {
  return LogFile(open_log_path(path, O_TRUNC), path);
}

LogFile LogFile::open_to_append(const std::string& path) {
  return LogFile(open_log_path(path, O_APPEND), path);
}

// Leaves -1 in the source, so that only the new owner closes the descriptor.
LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  // Without this check a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

LogFile::~LogFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

void LogFile::write_run_line(const TestDescriptor& test, const TestOutcome& outcome,
                             std::optional<Duration> exec_time) {
  write_all(result_word(test, outcome) + " " + test.name);
  // Without a time the angle brackets are left out too.
  if (exec_time)
    write_all(" <" + test_time_text(*exec_time) + ">");
  write_all("\n");
}

void LogFile::write_list_line(const TestDescriptor& test, std::string_view kind_word) {
  write_all(std::string(kind_word) + " " + test.name + "\n");
}

void LogFile::write_all(std::string_view bytes) {
  try {
    FdSink(fd_).write(bytes);
  } catch (const IoError& error) {
    throw io_error_at(error, path_);
  }
}

}  // namespace testrun
