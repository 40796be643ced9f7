// A child that writes MIB mebibytes on standard output and standard error at the same
// time (one thread per stream, 64 KiB writes of ASCII text).
//
// usage: flood MIB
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
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
  std::thread err(pour, STDERR_FILENO, mib << 20);
  pour(STDOUT_FILENO, mib << 20);
  err.join();
  return 0;
}
