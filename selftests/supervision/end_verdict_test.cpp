#include "runner/supervision/end_verdict.hpp"

#include <gtest/gtest.h>

#include <string>

namespace testrun {
namespace {

// A run of every planned test that closed its report and exited as it should.
EndSeen closed_run(int status, bool failure) {
  EndSeen seen;
  seen.exited = true;
  seen.status = status;
  seen.own_ending = status != 0;
  seen.closing_begun = true;
  seen.failure_received = failure;
  seen.all_reported = true;
  return seen;
}

struct EndRow {
  std::string name;
  EndSeen seen;
  bool closing_believed;
  bool own_ending;
  bool death;
  int status;
};

class EndTable : public ::testing::TestWithParam<EndRow> {};

TEST_P(EndTable, DecidesFromWhatWasSeen) {
  const EndRow& row = GetParam();
  const EndVerdict verdict = decide_end(row.seen);
  EXPECT_EQ(verdict.closing_believed, row.closing_believed);
  EXPECT_EQ(verdict.own_ending, row.own_ending);
  EXPECT_EQ(verdict.death, row.death);
  EXPECT_EQ(verdict.status, row.status);
}

EndSeen with(EndSeen seen, void (*change)(EndSeen&)) {
  change(seen);
  return seen;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndTable,
    ::testing::Values(
        EndRow{"passed", closed_run(0, false), true, false, false, 0},
        EndRow{"failed", closed_run(101, true), true, true, false, 101},
        // A test set "closing begun" and "ended 0" on the board, then _exit(0), after
        // another test failed: the failure received is a fact.
        EndRow{"forged_pass_after_a_failure",
               with(closed_run(0, true), [](EndSeen& s) { s.own_ending = true; }), true, false,
               true, 101},
        // ... or before every test was reported.
        EndRow{"forged_pass_with_tests_missing",
               with(closed_run(0, false), [](EndSeen& s) { s.all_reported = false; }), false, false,
               true, 101},
        // "Closing begun" forged, then a crash: the files are completed with the crash.
        EndRow{"forged_close_then_crash",
               with(closed_run(0, false),
                    [](EndSeen& s) {
                      s.exited = false;
                      s.status = -1;
                      s.all_reported = false;
                    }),
               false, false, true, 101},
        // A real closed report, then a crash at exit: the report stands, the run fails.
        EndRow{"crash_after_a_closed_report",
               with(closed_run(0, false),
                    [](EndSeen& s) {
                      s.exited = false;
                      s.status = -1;
                    }),
               true, false, true, 101},
        // Fail-fast closes with tests unreported.
        EndRow{"fail_fast",
               with(closed_run(101, true),
                    [](EndSeen& s) {
                      s.all_reported = false;
                      s.fail_fast = true;
                    }),
               true, true, false, 101},
        // The runner's own error before its closing part: files completed, its status kept.
        EndRow{"own_error_midway",
               with(closed_run(101, false),
                    [](EndSeen& s) {
                      s.closing_begun = false;
                      s.all_reported = false;
                    }),
               false, true, false, 101},
        // _exit(0) from a test with no ending of the runner's own.
        EndRow{"exit_zero_midway",
               with(closed_run(0, false),
                    [](EndSeen& s) {
                      s.closing_begun = false;
                      s.all_reported = false;
                    }),
               false, false, true, 101}),
    [](const ::testing::TestParamInfo<EndRow>& row_info) { return row_info.param.name; });

}  // namespace
}  // namespace testrun
