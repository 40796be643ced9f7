#include "runner/authoring/dies.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "runner/authoring/check_context.hpp"
#include "runner/authoring/dies_child.hpp"
#include "runner/authoring/sections.hpp"
#include "runner/core/forced_unwind.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/process_end.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun::detail {
namespace {

struct StatementTarget {
  std::size_t ordinal = 0;
  std::string marker;
};

// The statement this process is the child for, from the setting; none in a normal run.
const std::optional<StatementTarget>& statement_target() {
  static const std::optional<StatementTarget> target = []() -> std::optional<StatementTarget> {
    const std::optional<std::string>& value = process_settings().dies_statement;
    if (!value)
      return std::nullopt;
    const std::size_t colon = value->find(':');
    StatementTarget parsed;
    const char* end = value->data() + (colon == std::string::npos ? value->size() : colon);
    const auto result = std::from_chars(value->data(), end, parsed.ordinal);
    if (colon == std::string::npos || result.ptr != end || result.ec != std::errc())
      return StatementTarget{};  // ordinal 0 matches no statement: the child never reaches it
    parsed.marker = value->substr(colon + 1);
    return parsed;
  }();
  return target;
}

// The child's side: runs the statement, and tells the marker file how far it got. An
// exception or the end of the thread is no end of the process either.
[[noreturn]] TESTRUN_CATCHES_FORCED_UNWIND void run_as_child(const std::string& marker,
                                                             void (*run)(void*), void* statement) {
  append_to_marker(marker, DIES_REACHED);
  // The statement's exit() ends the child with the status it gives, not the status the
  // frame gives a test that calls exit.
  set_run_in_progress(false);
  std::string why = "but it returned";
  try {
    run(statement);
  } catch (const TestAbort&) {
    why = "but it failed a check";
  } catch (abi::__forced_unwind&) {
    why = "but it ended its thread";
  } catch (...) {
    why = "but it threw an exception " + current_exception_text();
  }
  append_to_marker(marker, why);
  std::_Exit(0);
}

FailedCheck failed(bool fatal, const char* check_text, SourceSite site, const std::string& why) {
  return {std::string(check_text) + " failed\n  expected the statement to end its process\n  " +
              why + context_lines(),
          fatal, site};
}

}  // namespace

FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, void (*run)(void*),
                       void* statement) {
  SectionTracker* tracker = current_section_tracker();
  const std::string* test_name = current_identity().test_name;
  if (tracker == nullptr || test_name == nullptr)
    return failed(fatal, check_text, site, "but it was not on a test's own thread");
  const std::size_t ordinal = tracker->next_statement_ordinal();
  if (const std::optional<StatementTarget>& target = statement_target()) {
    if (ordinal != target->ordinal)
      return {};
    if (target->marker.empty())
      return failed(fatal, check_text, site,
                    "but " + std::string(DIES_STATEMENT_SETTING) + " is not ORDINAL:PATH");
    run_as_child(target->marker, run, statement);
  }
  const DiesChildEnd end = run_dies_child(*test_name, ordinal);
  switch (end.kind) {
    case DiesChildEnd::Kind::Died:
      return {};
    case DiesChildEnd::Kind::Returned:
      return failed(fatal, check_text, site, end.detail);
    case DiesChildEnd::Kind::ExitedZero:
      return failed(fatal, check_text, site, "but it ended its process with status 0");
    case DiesChildEnd::Kind::NotReached:
      return failed(fatal, check_text, site,
                    "but the child process did not reach it (" + end.detail + ")");
    case DiesChildEnd::Kind::Unavailable:
      break;
  }
  return failed(fatal, check_text, site, "but no child process could run it: " + end.detail);
}

}  // namespace testrun::detail
