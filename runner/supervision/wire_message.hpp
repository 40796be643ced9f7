#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// The messages a supervised run's test process sends to the process that supervises it.
// A frame is a 32-bit body length, then the body: one kind byte and the kind's fields.
// Numbers travel as 8 native bytes, texts as a 32-bit length and the bytes: both ends are
// the same program on the same machine.
enum class WireKind : std::uint8_t {
  RunStarted = 1,        // u64 test count, u8 has seed, u64 seed
  TestStarted = 2,       // u64 run index, descriptor
  TestTimedOut = 3,      // descriptor
  TestFinished = 4,      // completed test (output only where a closing report needs it)
  RunFinished = 5,       // has-time, nanoseconds, u64 unowned failures: the final report
  TempDirCreated = 6,    // text path
  TempDirForgotten = 7,  // text path
  GroupStarted = 8,      // u64 process group id
  GroupForgotten = 9,    // u64 process group id
  TestOutput = 10,       // text test name, text bytes: output of a test ending the process
  TestCalledExit = 11,   // text test name, u64 status
  BenchStarted = 12,     // u64 run index, descriptor: a benchmark runs on the runner's thread
  TestDecided = 13,      // as TestFinished: a failure, told by its worker as it is decided
  TestReported = 14,     // u64 run index, u64 event: a decided result's report event
  // Not records: what the link itself says (record_ring.hpp).
  InPipe = 15,  // in the ring only: the record that goes here came by the pipe
  Wake = 16,    // on the pipe only: records wait in the ring
};
constexpr std::uint8_t WIRE_KIND_LAST = 14;  // the last kind that is a record
constexpr std::size_t WIRE_LENGTH_SIZE = sizeof(std::uint32_t);

// The frame of a kind without fields (the link's own two), and whether a body is one.
std::string_view bare_frame(WireKind kind);
inline bool is_bare(std::string_view body, WireKind kind) {
  return body.size() == 1 && static_cast<std::uint8_t>(body[0]) == static_cast<std::uint8_t>(kind);
}

// Builds one frame.
class WireWriter {
 public:
  explicit WireWriter(WireKind kind);

  WireWriter& u8(std::uint8_t value);
  WireWriter& u64(std::uint64_t value);
  WireWriter& text(std::string_view value);

  // The whole frame, its length filled in.
  const std::string& frame();

 private:
  std::string bytes_;
};

// Reads the fields of one body in the order they were written. Reading past the end
// sets failed() and yields zeros and empty texts.
class WireReader {
 public:
  explicit WireReader(std::string_view body) : rest_(body) {}

  std::uint8_t u8();
  std::uint64_t u64();
  std::string text();
  bool failed() const { return failed_; }
  bool at_end() const { return rest_.empty(); }

 private:
  bool take(std::size_t size, std::string_view& piece);

  std::string_view rest_;
  bool failed_ = false;
};

// Collects the bytes as they arrive and yields each complete body (kind byte first);
// an incomplete frame waits for the rest.
class WireFrames {
 public:
  void append(std::string_view bytes) { buffer_.append(bytes); }
  std::optional<std::string> next();
  // Bytes that came but make no whole frame yet: at the pipe's end, a cut or corrupt one.
  bool partial() const { return start_ < buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace testrun
