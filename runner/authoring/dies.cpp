#include "runner/authoring/dies.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runner/authoring/check_context.hpp"
#include "runner/authoring/dies_child.hpp"
#include "runner/authoring/sections.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/core/utf8.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun::detail {
namespace {

struct StatementTarget {
  std::size_t ordinal = 0;
  bool channel = false;  // the notes' pipe and the standard error's are there
  std::uintptr_t notes = 0;
  std::uintptr_t standard_error = 0;
};

bool take_number(std::string_view& text, std::size_t& number) {
  const std::size_t colon = text.find(':');
  const std::string_view digits = text.substr(0, colon);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || result.ptr != digits.data() + digits.size() || result.ec != std::errc())
    return false;
  text.remove_prefix(colon == std::string_view::npos ? text.size() : colon + 1);
  return true;
}

// The statement this process is the child for, from the setting ("ORDINAL:NOTES:STDERR",
// the two descriptors the parent handed down); none in a normal run.
const std::optional<StatementTarget>& statement_target() {
  static const std::optional<StatementTarget> target = []() -> std::optional<StatementTarget> {
    const std::optional<std::string>& value = process_settings().dies_statement;
    if (!value)
      return std::nullopt;
    std::string_view text = *value;
    StatementTarget parsed;
    std::size_t notes = 0;
    std::size_t errors = 0;
    if (!take_number(text, parsed.ordinal) || !take_number(text, notes) ||
        !take_number(text, errors) || !text.empty() || parsed.ordinal == 0)
      return parsed;
    parsed.notes = static_cast<std::uintptr_t>(notes);
    parsed.standard_error = static_cast<std::uintptr_t>(errors);
    parsed.channel = open_dies_channel(parsed.notes, parsed.standard_error);
    return parsed;
  }();
  return target;
}

[[noreturn]] void end_child(const StatementTarget& target, int entered, std::string_view why) {
  if (leave_dies_statement(entered))
    write_dies_note(target.notes, why);
  std::_Exit(0);
}

// The child's side: runs the statement, and tells the parent how far it got. An exception
// or the end of the thread is no end of the process either. Each note is written before
// anything else happens: a thread's unwinding caught and not rethrown would end the
// process by an abort that would look like the statement's death.
[[noreturn]] TESTRUN_CATCHES_FORCED_UNWIND void run_as_child(const StatementTarget& target,
                                                             void (*run)(void*), void* statement) {
  if (!write_dies_note(target.notes, DIES_REACHED))
    std::_Exit(0);
  // The statement's exit() ends the child with the status it gives, not the status the
  // frame gives a test that calls exit.
  set_run_in_progress(false);
  const int entered = enter_dies_statement(target.standard_error);
  try {
    run(statement);
  } catch (const TestAbort&) {
    end_child(target, entered, "but it failed a check");
  } catch (abi::__forced_unwind&) {
    end_child(target, entered, "but it ended its thread");
  } catch (...) {
    if (leave_dies_statement(entered) &&
        write_dies_note(target.notes, "but it threw an exception")) {
      try {
        write_dies_note(target.notes, " " + current_exception_text());
      } catch (...) {
      }
    }
    std::_Exit(0);
  }
  end_child(target, entered, "but it returned");
}

constexpr std::string_view EXPECTED = "\n  expected the statement to end its process";

FailedCheck failed(bool fatal, const char* check_text, SourceSite site, const std::string& why) {
  return {
      std::string(check_text) + " failed" + std::string(EXPECTED) + "\n  " + why + context_lines(),
      fatal, site};
}

// The last lines of what the statement wrote, as text, indented under the message.
std::string last_lines(const std::string& bytes) {
  constexpr std::size_t LINES = 10;
  constexpr std::size_t BYTES = 4096;
  if (bytes.empty())
    return "\n  its standard error was empty";
  std::string text = decode_utf8_lossy(bytes);
  if (text.ends_with('\n'))
    text.pop_back();
  std::size_t start = text.size();
  for (std::size_t lines = 1; start > 0; ++lines) {
    const std::size_t newline = text.rfind('\n', start - 1);
    if (newline == std::string::npos) {
      start = 0;
      break;
    }
    if (lines == LINES) {
      start = newline + 1;
      break;
    }
    start = newline;
  }
  std::string shown = text.substr(start);
  bool cut = start > 0;
  if (shown.size() > BYTES) {
    std::size_t from = shown.size() - BYTES;
    while (from < shown.size() && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80)
      ++from;
    shown.erase(0, from);
    cut = true;
  }
  std::string out = cut ? "\n  its standard error ended with:" : "\n  its standard error:";
  std::size_t at = 0;
  while (at <= shown.size()) {
    const std::size_t newline = shown.find('\n', at);
    const std::size_t end = newline == std::string::npos ? shown.size() : newline;
    out += "\n    ";
    out += shown.substr(at, end - at);
    if (newline == std::string::npos)
      break;
    at = newline + 1;
  }
  return out;
}

FailedCheck failed_with(bool fatal, const char* check_text, SourceSite site,
                        const StderrMatcher& wanted, const std::string& why,
                        const std::string* standard_error) {
  return {std::string(check_text) + " failed" + std::string(EXPECTED) +
              "\n  and its standard error to match: " + wanted.describe(wanted.matcher) + "\n  " +
              why + (standard_error != nullptr ? last_lines(*standard_error) : std::string()) +
              context_lines(),
          fatal, site};
}

// A death: it holds unless what the statement wrote does not match.
FailedCheck judged_death(bool fatal, const char* check_text, SourceSite site,
                         const StderrMatcher* wanted, const DiesChildEnd& end) {
  if (wanted == nullptr)
    return {};
  std::string threw;
  if (wanted->match(wanted->matcher, end.standard_error, threw))
    return {};
  const std::string why = threw.empty()
                              ? end.detail + ", but its standard error does not match"
                              : end.detail + ", but the matcher threw an exception " + threw;
  return failed_with(fatal, check_text, site, *wanted, why, &end.standard_error);
}

}  // namespace

FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, void (*run)(void*),
                       void* statement, const StderrMatcher* wanted) {
  // Without a child that ran the statement, there is no standard error to show.
  const auto fail = [&](const std::string& why, const std::string* standard_error = nullptr) {
    return wanted == nullptr ? failed(fatal, check_text, site, why)
                             : failed_with(fatal, check_text, site, *wanted, why, standard_error);
  };
  SectionTracker* tracker = current_section_tracker();
  const std::string* test_name = current_identity().test_name;
  if (tracker == nullptr || test_name == nullptr)
    return fail("but it was not on a test's own thread");
  const std::size_t ordinal = tracker->next_statement_ordinal();
  if (const std::optional<StatementTarget>& target = statement_target()) {
    // Not the frame's child, but a run with the setting astray: no check may pass unrun.
    if (!target->channel)
      return fail("but " + std::string(DIES_STATEMENT_SETTING) +
                  " is set and does not name a statement and two pipes (ORDINAL:NOTES:STDERR)");
    if (ordinal != target->ordinal)
      return {};
    run_as_child(*target, run, statement);
  }
  const DiesChildEnd end = run_dies_child(*test_name, ordinal, wanted != nullptr);
  switch (end.kind) {
    case DiesChildEnd::Kind::Died:
      return judged_death(fatal, check_text, site, wanted, end);
    case DiesChildEnd::Kind::Returned:
      return fail(end.detail, &end.standard_error);
    case DiesChildEnd::Kind::ExitedZero:
      return fail("but it ended its process with status 0", &end.standard_error);
    case DiesChildEnd::Kind::NotReached:
      return fail("but the child process did not reach it (" + end.detail + ")",
                  &end.standard_error);
    case DiesChildEnd::Kind::EndedByRun:
      return fail("but the run ended its process, the run being at an end", &end.standard_error);
    case DiesChildEnd::Kind::Unavailable:
      break;
  }
  return fail("but no child process could run it: " + end.detail);
}

}  // namespace testrun::detail
