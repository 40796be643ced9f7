// Resolves its own command line and the process settings the way the runner entry does,
// and prints what came out, so tests can check whole outputs and exit statuses.
#include <unistd.h>

#include <string>
#include <vector>

#include "describe_options.hpp"
#include "runner/core/byte_sink.hpp"
#include "runner/entry/run_suite.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/thread_count.hpp"

int main(int argc, char** argv) {
  using testrun::RunOptionsOutcome;
  const testrun::SettingsSnapshot& settings = testrun::process_settings();
  const std::vector<std::string> args(argv, argv + argc);
  const RunOptionsOutcome outcome = testrun::parse_run_options(args, settings);
  switch (outcome.kind) {
    case RunOptionsOutcome::Kind::HelpShown:
      return 0;
    case RunOptionsOutcome::Kind::Rejected:
      testrun::FdSink(STDERR_FILENO).write("error: " + outcome.message + "\n");
      return 101;
    case RunOptionsOutcome::Kind::MalformedSetting:
      testrun::end_with_setting_error(*outcome.setting_error);
    case RunOptionsOutcome::Kind::Run:
      break;
  }
  const auto threads = testrun::effective_thread_count(outcome.options, settings);
  if (!threads)
    testrun::end_with_setting_error(threads.error());
  testrun::FdSink(STDOUT_FILENO)
      .write(testrun::selftest::describe(outcome.options) +
             "threads=" + std::to_string(threads.value()) + "\n");
  return 0;
}
