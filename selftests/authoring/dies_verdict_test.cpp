// How a death check's child ended, from its notes, its standard error and its status: a
// table of what a statement or its surroundings can do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/authoring/dies_verdict.hpp"

namespace testrun::detail {
namespace {

using Kind = DiesChildEnd::Kind;

struct VerdictCase {
  const char* name;
  DiesChildFacts facts;
  Kind kind;
  std::string detail;
};

const std::string ABORTED = "it was ended by SIGABRT";
const std::string KILLED = "it was ended by SIGKILL";

const std::vector<VerdictCase> CASES{
    {"aborted", {"reached\n", "", ABORTED, false, true, false}, Kind::Died, ABORTED},
    {"exit_status_3",
     {"reached\n", "", "it ended with status 3", false, false, false},
     Kind::Died,
     "it ended with status 3"},
    {"exit_status_0",
     {"reached\n", "", "it ended with status 0", true, false, false},
     Kind::ExitedZero,
     ""},
    {"killed_after_reaching", {"reached\n", "", KILLED, false, false, false}, Kind::Died, KILLED},
    // Ended before it told anything, or with a note that is not the child's.
    {"killed_before_reaching", {"", "", KILLED, false, false, false}, Kind::NotReached, KILLED},
    {"garbage_note", {"reache", "", ABORTED, false, true, false}, Kind::NotReached, ABORTED},
    // Bytes the statement wrote into the pipe itself are no note.
    {"stray_bytes_then_death",
     {"reached\njunk", "", ABORTED, false, true, false},
     Kind::Died,
     ABORTED},
    {"stray_bytes_then_returned",
     {"reached\njunkbut it returned", "", "it ended with status 0", true, false, false},
     Kind::Returned,
     "but it returned"},
    // What the statement did instead wins over however the process then ended.
    {"returned",
     {"reached\nbut it returned", "", "it ended with status 0", true, false, false},
     Kind::Returned,
     "but it returned"},
    {"returned_then_killed",
     {"reached\nbut it returned", "", KILLED, false, false, false},
     Kind::Returned,
     "but it returned"},
    {"thread_ended_then_aborted",
     {"reached\nbut it ended its thread", "FATAL: exception not rethrown\n", ABORTED, false, true,
      false},
     Kind::Returned,
     "but it ended its thread"},
    {"threw",
     {"reached\nbut it threw an exception of type E: x", "", "it ended with status 0", true, false,
      false},
     Kind::Returned,
     "but it threw an exception of type E: x"},
    // A thread's unwinding the statement caught itself: the runtime's abort is no death.
    {"unwinding_swallowed",
     {"reached\n", "some words\nFATAL: exception not rethrown\n", ABORTED, false, true, false},
     Kind::Returned,
     "but it ended its thread (its unwinding was caught and not rethrown)"},
    {"runtime_words_without_abort",
     {"reached\n", "FATAL: exception not rethrown\n", "it ended with status 1", false, false,
      false},
     Kind::Died,
     "it ended with status 1"},
    // The frame killed it, its run ending: never the statement's death.
    {"ended_by_run", {"reached\n", "", KILLED, false, false, true}, Kind::EndedByRun, ""},
    {"ended_by_run_before_reaching", {"", "", KILLED, false, false, true}, Kind::EndedByRun, ""},
    {"ended_by_run_after_returning",
     {"reached\nbut it returned", "", KILLED, false, false, true},
     Kind::Returned,
     "but it returned"},
};

class DiesVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(DiesVerdict, Judges) {
  const VerdictCase& c = GetParam();
  const DiesChildEnd end = judge_dies_child(c.facts);
  EXPECT_EQ(static_cast<int>(end.kind), static_cast<int>(c.kind));
  EXPECT_EQ(end.detail, c.detail);
  EXPECT_EQ(end.standard_error, c.facts.standard_error);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiesVerdict, ::testing::ValuesIn(CASES),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace testrun::detail
