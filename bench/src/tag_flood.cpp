// A sibling whose standard output carries the auto-pick tag and then MIB mebibytes more:
// the wrapper-agent check fails on it and puts the whole output into its message. The
// size comes from BENCH_FLOOD_MIB (default 1024), as the suite passes its environment on.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void write_all(const std::string& bytes, std::size_t times) {
  for (std::size_t i = 0; i < times; ++i) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n <= 0)
        std::exit(1);
      done += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

int main() {
  const char* setting = std::getenv("BENCH_FLOOD_MIB");
  const std::size_t mib = setting != nullptr ? std::strtoull(setting, nullptr, 10) : 1024;
  // The input is not read: the check's writer ignores a closed pipe.
  write_all("<zor-live-auto-pick>\n", 1);
  std::string block;
  while (block.size() < (1u << 20))
    block += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  block.resize(1u << 20);
  write_all(block, mib);
  return 0;
}
