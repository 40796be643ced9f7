#include "runner/reports/run_state.hpp"

namespace testrun {

void RunState::count_result(CompletedTest result) {
  TestDescriptor& test = result.descriptor;
  std::string& output = result.captured_output;
  switch (result.outcome.kind) {
    case TestOutcome::Kind::Ok:
      ++passed;
      if (keep_successes)
        successes.emplace_back(std::move(test), std::move(output));
      return;
    case TestOutcome::Kind::Failed:
      ++failed;
      failures.emplace_back(std::move(test), std::move(output));
      return;
    case TestOutcome::Kind::FailedWithMessage:
      // The note lives only here, where the final report shows it.
      ++failed;
      output += "note: ";
      output += result.outcome.message;
      failures.emplace_back(std::move(test), std::move(output));
      return;
    case TestOutcome::Kind::Ignored:
      ++ignored;
      ignores.emplace_back(std::move(test), std::move(output));
      return;
    case TestOutcome::Kind::Benchmarked:
      // The writers report the samples when the benchmark finishes; only the count stays.
      ++measured;
      return;
    case TestOutcome::Kind::TimeLimitExceeded:
      ++failed;
      time_failures.emplace_back(std::move(test), std::move(output));
      return;
  }
}

}  // namespace testrun
