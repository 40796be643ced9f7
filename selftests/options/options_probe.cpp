// Resolves its own command line and the real process environment the way the runner
// entry does, and prints what came out, so tests can check whole outputs and exit statuses.
#include <unistd.h>

#include <string>
#include <vector>

#include "describe_options.hpp"
#include "runner/options/parse_run_options.hpp"
#include "runner/options/thread_count.hpp"
#include "runner/core/byte_sink.hpp"

int main(int argc, char** argv) {
  using testrun::RunOptionsOutcome;
  const std::vector<std::string> args(argv, argv + argc);
  const testrun::Environment env = testrun::Environment::process();
  const RunOptionsOutcome outcome = testrun::parse_run_options(args, env);
  switch (outcome.kind) {
    case RunOptionsOutcome::Kind::HelpShown:
      return 0;
    case RunOptionsOutcome::Kind::Rejected:
      testrun::FdSink(STDERR_FILENO).write("error: " + outcome.message + "\n");
      return 101;
    case RunOptionsOutcome::Kind::Run:
      break;
  }
  const std::size_t threads = testrun::effective_thread_count(outcome.options, env);
  testrun::FdSink(STDOUT_FILENO)
      .write(testrun::selftest::describe(outcome.options) + "threads=" + std::to_string(threads) +
             "\n");
  return 0;
}
