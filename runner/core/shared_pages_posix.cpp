#include "runner/core/shared_pages.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

#include "runner/core/owning_process.hpp"

namespace testrun::shared_pages {
namespace {

#ifdef __linux__

// Each buffer owns a range this long, so that its mapping grows over the file's next
// pages; the file is as long as every range together and holds pages only where
// written. A buffer that outgrows its range moves to private pages.
constexpr std::uint64_t RANGE = std::uint64_t{1} << 36;
constexpr std::uint64_t FILE_SIZE = std::uint64_t{1} << 62;

std::atomic<int> g_fd{-1};
std::atomic<bool> g_lending{false};
// The first range stays unused: a test writing to the descriptor by mistake writes there.
std::atomic<std::uint64_t> g_next{RANGE};
// The file the descriptor must still name: a test may close it or put another file in
// its place, and a mapping of another file would fault when written past its end.
dev_t g_dev = 0;
ino_t g_ino = 0;

// The blocks: one range of the file mapped once, carved from its start, and the blocks
// given back, by size (BLOCK_MIN, twice that, ... BLOCK_MAX).
constexpr std::size_t BLOCK_SIZES = 6;
static_assert(BLOCK_MIN << (BLOCK_SIZES - 1) == BLOCK_MAX);
constexpr std::uint64_t BLOCK_RANGE = std::uint64_t{1} << 30;
struct Blocks {
  std::mutex lock;
  bool tried = false;
  char* base = nullptr;
  std::uint64_t offset = 0;  // of the range in the file
  std::uint64_t used = 0;
  std::vector<std::uint64_t> free[BLOCK_SIZES];  // offsets in the range
};
Blocks& blocks() {
  static Blocks* made = new Blocks;  // never destroyed: buffers may outlive static destructors
  return *made;
}
// The size of the blocks that hold `capacity` bytes, and the index of that size.
std::size_t block_size_class(std::size_t capacity, std::size_t& size) {
  std::size_t size_class = 0;
  for (size = BLOCK_MIN; size < capacity; size *= 2)
    ++size_class;
  return size_class;
}

bool still_ours(int fd) {
  struct stat now;
  return ::fstat(fd, &now) == 0 && now.st_dev == g_dev && now.st_ino == g_ino;
}

#endif

}  // namespace

#ifdef __linux__

bool open() {
  const int fd = ::memfd_create("testrun-outputs", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat made;
  if (::ftruncate(fd, static_cast<off_t>(FILE_SIZE)) != 0 || ::fstat(fd, &made) != 0) {
    ::close(fd);
    return false;
  }
  g_dev = made.st_dev;
  g_ino = made.st_ino;
  g_fd.store(fd);
  {
    // Blocks are carved from the file just made (a process opens one file, a test of the
    // frame may open several).
    Blocks& b = blocks();
    const std::lock_guard held(b.lock);
    b.tried = false;
    b.base = nullptr;
    b.used = 0;
    for (std::vector<std::uint64_t>& free : b.free)
      free.clear();
  }
  g_lending.store(true);
  return true;
}

void stop_lending() {
  g_lending.store(false);
}

std::optional<Span> lend(std::size_t capacity) {
  const int fd = g_fd.load(std::memory_order_relaxed);
  if (!g_lending.load(std::memory_order_relaxed) || capacity > RANGE || !in_owning_process() ||
      !still_ours(fd))
    return std::nullopt;
  const std::uint64_t offset = g_next.fetch_add(RANGE, std::memory_order_relaxed);
  if (offset > FILE_SIZE - RANGE)
    return std::nullopt;
  void* p =
      ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED)
    return std::nullopt;
  return Span{static_cast<char*>(p), offset};
}

std::optional<Span> lend_filled(const char* bytes, std::size_t size, std::size_t capacity) {
  const int fd = g_fd.load(std::memory_order_relaxed);
  if (!g_lending.load(std::memory_order_relaxed) || size > capacity || capacity > RANGE ||
      !in_owning_process() || !still_ours(fd))
    return std::nullopt;
  const std::uint64_t offset = g_next.fetch_add(RANGE, std::memory_order_relaxed);
  if (offset > FILE_SIZE - RANGE)
    return std::nullopt;
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(done));
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  void* p =
      ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                      static_cast<off_t>(size));
    return std::nullopt;
  }
  return Span{static_cast<char*>(p), offset};
}

std::optional<Span> grow(const Span& span, std::size_t old_capacity, std::size_t capacity) {
  if (capacity > RANGE || !in_owning_process())
    return std::nullopt;
  void* p = ::mremap(span.data, old_capacity, capacity, MREMAP_MAYMOVE);
  if (p == MAP_FAILED)
    return std::nullopt;
  return Span{static_cast<char*>(p), span.offset};
}

void give_back(const Span& span, std::size_t capacity, bool keep) {
  ::munmap(span.data, capacity);
  // A child a test forked shares the file with its parent, whose pages these still are.
  const int fd = g_fd.load(std::memory_order_relaxed);
  if (keep || !in_owning_process() || !still_ours(fd))
    return;
  (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(span.offset),
                    static_cast<off_t>(capacity));
}

std::optional<Span> lend_block(std::size_t& capacity) {
  if (!g_lending.load(std::memory_order_relaxed) || capacity > BLOCK_MAX || !in_owning_process())
    return std::nullopt;
  std::size_t size = 0;
  const std::size_t size_class = block_size_class(capacity, size);
  Blocks& b = blocks();
  const std::lock_guard held(b.lock);
  if (!b.tried) {
    b.tried = true;
    const int fd = g_fd.load(std::memory_order_relaxed);
    if (!still_ours(fd))
      return std::nullopt;
    const std::uint64_t offset = g_next.fetch_add(RANGE, std::memory_order_relaxed);
    if (offset > FILE_SIZE - RANGE)
      return std::nullopt;
    void* p = ::mmap(nullptr, BLOCK_RANGE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd,
                     static_cast<off_t>(offset));
    if (p == MAP_FAILED)
      return std::nullopt;
    b.base = static_cast<char*>(p);
    b.offset = offset;
  }
  if (b.base == nullptr)
    return std::nullopt;
  std::uint64_t at = 0;
  std::vector<std::uint64_t>& free = b.free[size_class];
  if (!free.empty()) {
    at = free.back();
    free.pop_back();
  } else {
    if (b.used + size > BLOCK_RANGE)
      return std::nullopt;
    at = b.used;
    b.used += size;
  }
  capacity = size;
  return Span{b.base + at, b.offset + at};
}

void give_back_block(const Span& span, std::size_t capacity, bool keep) {
  // A child a test forked has a copy of the list, and perhaps of a lock held at the fork.
  if (keep || !in_owning_process())
    return;
  std::size_t size = 0;
  const std::size_t size_class = block_size_class(capacity, size);
  Blocks& b = blocks();
  const std::lock_guard held(b.lock);
  try {
    b.free[size_class].push_back(span.offset - b.offset);
  } catch (const std::bad_alloc&) {
    // The block stays unused: a list that cannot grow costs only its room.
  }
}

std::string read(std::uint64_t offset, std::size_t size) {
  return read_range(g_fd.load(std::memory_order_relaxed), offset, size);
}

#else  // no memory files: nothing is lent

bool open() {
  return false;
}
void stop_lending() {}
std::optional<Span> lend(std::size_t) {
  return std::nullopt;
}
std::optional<Span> lend_filled(const char*, std::size_t, std::size_t) {
  return std::nullopt;
}
std::optional<Span> grow(const Span&, std::size_t, std::size_t) {
  return std::nullopt;
}
void give_back(const Span&, std::size_t, bool) {}
std::optional<Span> lend_block(std::size_t&) {
  return std::nullopt;
}
void give_back_block(const Span&, std::size_t, bool) {}
std::string read(std::uint64_t, std::size_t) {
  return {};
}

#endif

std::string read_range(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace testrun::shared_pages
