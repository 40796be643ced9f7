// Reads a child's two output streams through the suite's own hook runner (the function
// every check uses), keeping and decoding the bytes as the checks do. Prints the byte
// counts.
//
// usage: hook_run_reader PROGRAM [ARGS...]
#include <cstdio>

#include "tests/hook_run.hpp"

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  testrun::HookCommand command;
  command.program = argv[1];
  command.arguments.assign(argv + 2, argv + argc);
  const auto outcome = testrun::run_hook_command(command);
  if (!outcome.ok())
    return 1;
  std::printf("%zu %zu\n", outcome.value().stdout_bytes().size(),
              outcome.value().stderr_bytes().size());
  return 0;
}
