// Floor for the runner's per-test cost: for each of COUNT tests, create a thread with a
// 2 MiB stack, name it after the test, join it; and write the bytes of a captured report
// to standard output in the same number of write calls, of the same sizes, spread evenly
// over the tests.
//
// usage: thread_floor COUNT REPORT_BYTES_FILE WRITE_SIZES_FILE
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void* named_body(void* arg) {
  pthread_setname_np(pthread_self(), static_cast<const char*>(arg));
  return nullptr;
}

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n <= 0)
      std::exit(1);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: thread_floor COUNT REPORT_BYTES_FILE WRITE_SIZES_FILE\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[1], nullptr, 10);
  std::ifstream bytes_file(argv[2], std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(bytes_file)), {});
  std::ifstream sizes_file(argv[3]);
  std::vector<std::size_t> sizes;
  for (std::size_t s; sizes_file >> s;)
    sizes.push_back(s);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);

  std::size_t next_write = 0;
  std::size_t offset = 0;
  for (std::size_t i = 0; i <= count; ++i) {
    if (i < count) {
      std::string name = "group_" + std::to_string(i / 100) + "::test_" + std::to_string(i);
      name.resize(std::min<std::size_t>(name.size(), 15));
      pthread_t thread;
      if (pthread_create(&thread, &attr, named_body, name.data()) != 0)
        return 1;
      pthread_join(thread, nullptr);
    }
    // Writes due by now: write j belongs after test j * count / writes.
    while (next_write < sizes.size() && (next_write * count) / sizes.size() <= i) {
      const std::size_t size = std::min(sizes[next_write], report.size() - offset);
      write_all(report.data() + offset, size);
      offset += size;
      ++next_write;
    }
  }
  if (offset < report.size())
    write_all(report.data() + offset, report.size() - offset);
  pthread_attr_destroy(&attr);
  return 0;
}
