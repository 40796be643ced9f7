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
  // `searches`: the texts looked for in the bytes while they were read.
  explicit DecodedStream(PageBuffer bytes, std::vector<GrowingSearch> searches = {})
      : bytes_(std::move(bytes)), searches_(std::move(searches)) {}
  explicit DecodedStream(std::string bytes) : DecodedStream(PageBuffer(std::move(bytes))) {}

  std::string_view bytes() const { return bytes_.view(); }
  // The bytes decoded as UTF-8, each ill-formed part replaced; decoded when first asked
  // for, in one pass over the whole output (a check that only looks for texts it watched
  // never pays for it).
  std::string_view text() const;
  // Whether `part` occurs in the text: known already when it was looked for while the
  // bytes were read and is ASCII (decoding keeps every ASCII byte where it was and makes
  // no ASCII character of anything else).
  bool contains(std::string_view part) const;
  // Moves the text out as a string (a check that puts it into its failure message needs
  // it no more), with room at its end for the message around it; the stream is empty
  // afterwards.
  std::string take_text();

 private:
  PageBuffer bytes_;
  mutable bool decoded_ = false;
  mutable std::optional<std::string> replaced_;  // only when decoding changed something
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
