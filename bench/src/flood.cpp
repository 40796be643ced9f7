// A child that writes MIB mebibytes on standard output and standard error at the same
// time (one thread per stream, 64 KiB writes of ASCII text). Started as the checks'
// sibling, whose first argument is the hook's name, it takes the size from
// BENCH_FLOOD_MIB (default 64), as the suite passes its environment on.
//
// usage: flood [MIB]
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

void pour(int fd, std::size_t total) {
  std::string block;
  while (block.size() < 65536)
    block += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  block.resize(65536);
  std::size_t done = 0;
  while (done < total) {
    const std::size_t size = std::min(block.size(), total - done);
    const ssize_t n = ::write(fd, block.data(), size);
    if (n <= 0)
      std::exit(1);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* setting = std::getenv("BENCH_FLOOD_MIB");
  std::size_t mib = setting != nullptr ? std::strtoull(setting, nullptr, 10) : 64;
  char* end = nullptr;
  if (argc > 1) {
    const std::size_t given = std::strtoull(argv[1], &end, 10);
    if (end != argv[1] && *end == '\0')
      mib = given;
  }
  std::thread err(pour, STDERR_FILENO, mib << 20);
  pour(STDOUT_FILENO, mib << 20);
  err.join();
  return 0;
}
