#include "runner/reports/run_state.hpp"

namespace testrun {

void RunState::count_result(CompletedTest result) {
  TestDescriptor& test = result.descriptor;
  PageBuffer& output = result.captured_output;
  const auto keep = [&](std::vector<Entry>& list) {
    list.emplace_back(std::move(test), std::move(output));
  };
  switch (result.outcome.kind) {
    case TestOutcome::Kind::Ok:
      ++passed;
      if (keep_successes)
        keep(successes);
      return;
    case TestOutcome::Kind::Failed:
      ++failed;
      keep(failures);
      return;
    case TestOutcome::Kind::FailedWithMessage:
      // The note lives only here, where the final report shows it.
      ++failed;
      output += NOTE_PREFIX;
      output += result.outcome.message;
      keep(failures);
      return;
    case TestOutcome::Kind::Ignored:
      ++ignored;
      keep(ignores);
      return;
    case TestOutcome::Kind::Benchmarked:
      // The writers report the samples when the benchmark finishes; only the count stays.
      ++measured;
      return;
    case TestOutcome::Kind::TimeLimitExceeded:
      ++failed;
      keep(time_failures);
      return;
  }
}

}  // namespace testrun
