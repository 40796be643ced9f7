#pragma once

#include <string>
#include <string_view>

namespace testrun {

// Where report bytes go. Errors are thrown as IoError.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// Unbuffered writes to a file descriptor (standard output for reports). Every write()
// hands all bytes to the descriptor, retrying short writes; flush() has nothing to do.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  void flush() override {}

 private:
  int fd_;
};

// Collects bytes in memory; for tests and for measuring.
class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  void flush() override { ++flushes_; }
  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

}  // namespace testrun
