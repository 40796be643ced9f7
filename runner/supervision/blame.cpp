/*
 * Turns the body marks left at the death of a test process into one verdict per test, in the order
 * given. One function settles every test for a final report; the other lets the run go on, so it
 * can also ask for a test to run again. Both take a positive mark on an undecided test as a body
 * still running, and both work only on their arguments.
 */
#include "runner/supervision/blame.hpp"

#include <algorithm>

#include "runner/execution/body_marks.hpp"

namespace testrun {
namespace {

bool running(const TestAtEnd& test) {
  return test.body_mark > 0 && !test.decided;
}

}  // namespace

Blame blame(const std::vector<TestAtEnd>& tests, const EndCause& cause) {
  const bool own = !cause.own_reason.empty();
  // Must be known before the loop: whether a test that has ended is blamed depends on all the
  // others.
  const bool body_running = std::any_of(tests.begin(), tests.end(), running);
  Blame result;
  result.tests.reserve(tests.size());
  bool blamed = false;
  for (const TestAtEnd& test : tests) {
    const std::int64_t mark = test.body_mark;
    if (test.decided) {
      result.tests.push_back({Verdict::Kind::Decided, {}, false});
      continue;
    }
    // An ending of the runner's own cuts running bodies off without blame, so they count as not
    // run, with a reason that tells them from tests that never began.
    if (mark == body_mark::NOT_STARTED || (mark > 0 && own)) {
      result.tests.push_back(
          {Verdict::Kind::NotRun,
           std::string(mark == body_mark::NOT_STARTED ? NOT_RUN_REASON : NOT_FINISHED_REASON),
           false});
      continue;
    }
    // With one body running and one ended passing, the first fails by the cause and the second
    // passes. With only the ended one, that test is the culprit, unless the ending was the
    // runner's own.
    const bool culprit = mark > 0 || (!body_running && !own);
    blamed = blamed || culprit;
    if (culprit) {
      result.tests.push_back(
          {Verdict::Kind::Failed, cause.message_for(test.name, test.site, test.frames), true});
    } else if (mark == body_mark::ENDED_PASSING) {
      result.tests.push_back({Verdict::Kind::Passed, {}, false});
    } else {
      result.tests.push_back({Verdict::Kind::Failed, std::string(UNREPORTED_FAILURE), false});
    }
  }
  if (!blamed)
    result.process_failure = cause.message_without_test();
  return result;
}

Blame blame_and_go_on(const std::vector<TestAtEnd>& tests, const EndCause& cause,
                      std::optional<std::size_t> named) {
  // A position outside the list names no test, so the marks decide instead.
  if (named && *named >= tests.size())
    named.reset();
  const auto running_bodies =
      static_cast<std::size_t>(std::count_if(tests.begin(), tests.end(), running));
  if (!named && running_bodies == 0) {
    // Nothing ran: the tests whose bodies had just ended, or the process itself, as
    // always; a test that never began runs again.
    Blame result = blame(tests, cause);
    // Verdicts stand at the same positions as their tests. Tests that never began are not
    // culprits, so replacing their verdicts leaves the blame as it was.
    for (std::size_t i = 0; i < tests.size(); ++i) {
      if (tests[i].body_mark == body_mark::NOT_STARTED && !tests[i].decided)
        result.tests[i] = {Verdict::Kind::RunAgain, {}, false};
    }
    return result;
  }
  Blame result;
  result.tests.reserve(tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::int64_t mark = tests[i].body_mark;
    // Checked before `decided`, so a named test fails by the cause even if its worker had told a
    // failure. Without a name, one running body is the culprit, while three running bodies give
    // three suspects.
    const bool culprit = named ? i == *named : running(tests[i]) && running_bodies == 1;
    if (culprit) {
      result.tests.push_back({Verdict::Kind::Failed,
                              cause.message_for(tests[i].name, tests[i].site, tests[i].frames),
                              true});
    } else if (tests[i].decided) {
      result.tests.push_back({Verdict::Kind::Decided, {}, false});
    } else if (mark > 0) {
      result.tests.push_back({named ? Verdict::Kind::RunAgain : Verdict::Kind::Suspect, {}, false});
    } else if (mark == body_mark::ENDED_PASSING) {
      result.tests.push_back({Verdict::Kind::Passed, {}, false});
    } else if (mark == body_mark::ENDED_FAILING) {
      result.tests.push_back({Verdict::Kind::Failed, std::string(UNREPORTED_FAILURE), false});
    } else {
      result.tests.push_back({Verdict::Kind::RunAgain, {}, false});
    }
  }
  return result;
}

}  // namespace testrun
