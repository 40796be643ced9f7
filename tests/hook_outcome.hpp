#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/page_buffer.hpp"
#include "tests/exit_status.hpp"
#include "tests/text_search.hpp"

namespace testrun {

// One output stream of the sibling: every byte it wrote, and those bytes decoded as UTF-8
// with U+FFFD for each maximal ill-formed subsequence. The bytes stay in the buffer they
// were read into, and valid text, the usual case, is those same bytes: a large output is
// neither copied nor held twice.
class DecodedStream {
 public:
  DecodedStream() = default;
  explicit DecodedStream(PageBuffer bytes);
  // Bytes already checked as UTF-8 while they were read: `valid` is what that found;
  // `searches`, the texts looked for in them meanwhile.
  DecodedStream(PageBuffer bytes, bool valid, std::vector<GrowingSearch> searches = {});
  explicit DecodedStream(std::string bytes) : DecodedStream(PageBuffer(std::move(bytes))) {}

  std::string_view bytes() const { return bytes_.view(); }
  std::string_view text() const { return replaced_ ? std::string_view(*replaced_) : bytes(); }
  // Whether `part` occurs in the text: known already when it was looked for while the
  // bytes were read and they are the text.
  bool contains(std::string_view part) const;
  // Moves the text out as a string (a check that puts it into its failure message needs
  // it no more), with room at its end for the message around it; the stream is empty
  // afterwards.
  std::string take_text();

 private:
  PageBuffer bytes_;
  std::optional<std::string> replaced_;  // only when decoding changed something
  std::vector<GrowingSearch> searches_;
};

// What one run of the sibling produced. Checks read only the texts.
// (Not named stdout/stderr: those are macros of the C library.)
struct HookOutcome {
  ExitStatus status;
  DecodedStream out;
  DecodedStream err;

  std::string_view stdout_bytes() const { return out.bytes(); }
  std::string_view stderr_bytes() const { return err.bytes(); }
  std::string_view stdout_text() const { return out.text(); }
  std::string_view stderr_text() const { return err.text(); }
  bool stdout_contains(std::string_view part) const { return out.contains(part); }
  bool stderr_contains(std::string_view part) const { return err.contains(part); }
  std::string take_stdout_text() { return out.take_text(); }
  std::string take_stderr_text() { return err.take_text(); }

  static HookOutcome decode(ExitStatus status, std::string stdout_bytes, std::string stderr_bytes);
};

}  // namespace testrun
