#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/supervision/end_cause.hpp"

namespace testrun {

constexpr std::string_view NOT_RUN_REASON =
    "not run: the test process ended before this test started";
constexpr std::string_view NOT_FINISHED_REASON =
    "not run: the test process ended before this test finished";
constexpr std::string_view UNREPORTED_FAILURE =
    "the test failed; the test process ended before it reported how";

// A test without a reported result when the test process ended: one reported started, or
// one whose body the board shows begun; with its body mark (body_marks.hpp) as the board
// shows it, its source position ("file:line:column", empty when unknown) and, when a
// fatal signal ended its thread, that thread's frames.
struct TestAtEnd {
  TestAtEnd(std::string name_, std::int64_t body_mark_, std::string site_ = {},
            std::string frames_ = {})
      : name(std::move(name_)),
        body_mark(body_mark_),
        site(std::move(site_)),
        frames(std::move(frames_)) {}
  std::string name;
  std::int64_t body_mark = 0;
  std::string site;
  std::string frames;
  // Its worker told its failure as decided: its body is done whatever its mark shows.
  bool decided = false;
};

// What the report says of such a test.
struct Verdict {
  // RunAgain and Suspect only when the run goes on in a fresh test process; Decided: the
  // failure its worker told is reported as it was.
  enum class Kind { NotRun, Passed, Failed, Decided, RunAgain, Suspect };
  Kind kind = Kind::NotRun;
  std::string message;  // the not-run reason or the failure message; empty when passed
  bool culprit = false;
};

struct Blame {
  std::vector<Verdict> tests;  // one per test given, in the same order
  // When no test is blamed, the failure of the run's own entry, "(test process)".
  std::optional<std::string> process_failure;
};

// Who is blamed after a death. A body still running brought the end about. With none
// running, the tests whose bodies had just ended, unreported, did: a signal a test sends
// its own process may land just after its body returns. Otherwise a test whose body ended
// is reported as it ended, and one whose body never began was not run. A failure told as
// decided is a fact: that test is reported by it, never blamed. An ending of the
// runner's own (an error it wrote itself) blames no test: a body it cut off was not
// finished. When nobody is blamed, the process's own entry carries the cause.
Blame blame(const std::vector<TestAtEnd>& tests, const EndCause& cause);

// Who is blamed after a death when the run goes on in a fresh test process. `named` is
// the position of the test known to have brought the end about (its thread died of a
// fault or of an abort it raised, it called exit, it overran the kill limit); `alone`
// says the test process ran one test only. Only the culprit fails, by the cause; a body
// running beside it runs again. With no test named, a lone running body is the culprit,
// and several are suspects, each to run again alone. With no body running, the rules of
// blame() hold. A body that never began runs again; one that ended is reported as it
// ended.
Blame blame_and_go_on(const std::vector<TestAtEnd>& tests, const EndCause& cause,
                      std::optional<std::size_t> named);

}  // namespace testrun
