#include "runner/authoring/dies.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "runner/authoring/check_context.hpp"
#include "runner/authoring/dies_child.hpp"
#include "runner/authoring/sections.hpp"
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
    append_to_marker(target->marker, DIES_REACHED);
    // The statement's exit() ends the child with the status it gives, not the status the
    // frame gives a test that calls exit.
    set_run_in_progress(false);
    run(statement);
    append_to_marker(target->marker, DIES_RETURNED);
    std::_Exit(0);
  }
  const DiesChildEnd end = run_dies_child(*test_name, ordinal);
  switch (end.kind) {
    case DiesChildEnd::Kind::Died:
      return {};
    case DiesChildEnd::Kind::Returned:
      return failed(fatal, check_text, site, "but it returned");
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
