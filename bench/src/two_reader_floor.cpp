// Floor for reading a child's two output streams: spawn it with its streams on pipes and
// drain both with two plain reader threads, keeping the bytes. Prints the byte counts.
//
// usage: two_reader_floor PROGRAM [ARGS...]
#include <cstdio>
#include <string>
#include <vector>

#include "spawn_piped.hpp"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    env.emplace_back(*e);
  const auto run =
      bench::run_piped(std::vector<std::string>(argv + 1, argv + argc), env, std::nullopt);
  if (!run)
    return 1;
  std::printf("%zu %zu\n", run->out.size(), run->err.size());
  return 0;
}
