#pragma once

#include <optional>
#include <string>

#include "tests/exit_status.hpp"

namespace testrun {

// One output stream of the sibling: every byte it wrote, and those bytes decoded as UTF-8
// with U+FFFD for each maximal ill-formed subsequence. Valid text, the usual case, is kept
// once and serves as both, so a large output is neither copied nor held twice.
class DecodedStream {
 public:
  DecodedStream() = default;
  explicit DecodedStream(std::string bytes);

  const std::string& bytes() const { return bytes_; }
  const std::string& text() const { return replaced_ ? *replaced_ : bytes_; }
  // Moves the text out (a check that puts it into its failure message needs it no more);
  // the stream is empty afterwards.
  std::string take_text();

 private:
  std::string bytes_;
  std::optional<std::string> replaced_;  // only when decoding changed something
};

// What one run of the sibling produced. Checks read only the texts.
// (Not named stdout/stderr: those are macros of the C library.)
struct HookOutcome {
  ExitStatus status;
  DecodedStream out;
  DecodedStream err;

  const std::string& stdout_bytes() const { return out.bytes(); }
  const std::string& stderr_bytes() const { return err.bytes(); }
  const std::string& stdout_text() const { return out.text(); }
  const std::string& stderr_text() const { return err.text(); }
  std::string take_stdout_text() { return out.take_text(); }
  std::string take_stderr_text() { return err.take_text(); }

  static HookOutcome decode(ExitStatus status, std::string stdout_bytes, std::string stderr_bytes);
};

}  // namespace testrun
