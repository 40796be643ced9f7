#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace testrun {

// A position in a source file, as an abort message reports it ("file:line:column").
struct SourceSite {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  std::string text() const;
  static SourceSite here(std::source_location where = std::source_location::current());
};

// "file:line:column": the one way messages write a source position.
std::string site_text(std::string_view file, std::size_t line, std::size_t column);

// What an aborting test body hands to whoever catches the abort: a message text, or a
// value of another kind, described by `kind`.
struct AbortPayload {
  std::optional<std::string> text;
  std::string kind;
  // The body ended itself as skipped (SKIP): the test counts as ignored, `text` its reason.
  bool skipped = false;
};

// The exception that carries an abort from a test body to its worker. It deliberately
// does not derive from std::exception, so `catch (const std::exception&)` in test code
// cannot swallow a failed check.
class TestAbort {
 public:
  explicit TestAbort(AbortPayload payload) : payload_(std::move(payload)) {}
  const AbortPayload& payload() const { return payload_; }
  // Moves the payload out: its message can be as large as the output a check quotes.
  AbortPayload take_payload() { return std::move(payload_); }

 private:
  AbortPayload payload_;
};

// The abort primitive. Writes the abort message (into the thread's captured output when
// it has a capture target, else to standard error) and then:
//  - on the runner's own thread, flushes standard output and ends the process with 101;
//  - on any other thread, throws TestAbort, which the test's worker (or the frame's
//    thread helper) catches.
[[noreturn]] void abort_test(std::string_view message,
                             SourceSite site = SourceSite::here(std::source_location::current()));
// The same for a message the caller gives away: the payload takes it over instead of a
// copy, so that a check that puts a large output into its message holds it once less.
template <class Message>
requires std::same_as<Message, std::string>
[[noreturn]] void abort_test(Message&& message,
                             SourceSite site = SourceSite::here(std::source_location::current()));

namespace detail {
[[noreturn]] void abort_test_owned(std::string message, SourceSite site);
}  // namespace detail

template <class Message>
requires std::same_as<Message, std::string>
void abort_test(Message&& message, SourceSite site) {
  detail::abort_test_owned(std::move(message), site);
}

}  // namespace testrun
