#include "runner/core/page_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define TESTRUN_NO_MREMAP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESTRUN_NO_MREMAP 1
#endif
#endif

namespace testrun::page_memory {
namespace {

// Null when the system has no room.
char* try_map_bytes(std::size_t capacity, bool huge) {
  void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return nullptr;
#ifdef MADV_HUGEPAGE
  if (huge)
    (void)::madvise(p, capacity, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(p);
}

}  // namespace

char* map_bytes(std::size_t capacity) {
  char* p = try_map_bytes(capacity, true);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

void unmap_bytes(char* p, std::size_t capacity) {
  ::munmap(p, capacity);
}

// The first `size` bytes in a mapping of `capacity`, less than it has; null when there is
// no room for it (the bytes then stay where they are). The bytes move to small pages:
// cutting the huge ones the buffer grew in would leave memory in pieces that the system
// then spends long on putting together again for the next buffer.
char* shrink_bytes(char* p, std::size_t size, std::size_t old_capacity, std::size_t capacity) {
  char* tight = try_map_bytes(capacity, false);
  if (tight == nullptr)
    return nullptr;
  std::memcpy(tight, p, size);
  unmap_bytes(p, old_capacity);
  return tight;
}

// Shared pages are small ones, and those past the bytes were never touched.
char* shrink_shared(char* p, std::size_t old_capacity, std::size_t capacity) {
  ::munmap(p + capacity, old_capacity - capacity);
  return p;
}

char* remap_bytes(char* old, std::size_t old_capacity, std::size_t capacity) {
#ifdef TESTRUN_NO_MREMAP
  // ThreadSanitizer does not follow a mapping that mremap moves: the new range keeps the
  // stale history of whatever used those addresses before, and every access to it is
  // reported as a race, each report slow. A copy into a fresh mapping keeps it exact.
  char* fresh = map_bytes(capacity);
  std::memcpy(fresh, old, old_capacity);
  unmap_bytes(old, old_capacity);
  return fresh;
#else
  void* p = ::mremap(old, old_capacity, capacity, MREMAP_MAYMOVE);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  (void)::madvise(p, capacity, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(p);
#endif
}

// Gives the pages of a copied range back to the system at once.
void release_range(char* p, std::size_t length) {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t page = 4096;
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + length) / page * page;
  if (end > first)
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

// A fresh large string's pages are not yet touched: huge pages make filling it cheap.
void advise_huge(std::string& s) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<std::uintptr_t>(s.data());
  const std::uintptr_t first = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  const std::uintptr_t end = (start + s.capacity()) / HUGE_PAGE * HUGE_PAGE;
  if (end > first)
    (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)s;
#endif
}

std::optional<shared_pages::Span> grow_shared(const shared_pages::Span& span,
                                              std::size_t old_capacity, std::size_t capacity) {
#ifdef TESTRUN_NO_MREMAP
  // As remap_bytes: a fresh span, copied into.
  const std::optional<shared_pages::Span> fresh = shared_pages::lend(capacity);
  if (fresh) {
    std::memcpy(fresh->data, span.data, old_capacity);
    shared_pages::give_back(span, old_capacity, false);
  }
  return fresh;
#else
  return shared_pages::grow(span, old_capacity, capacity);
#endif
}

}  // namespace testrun::page_memory
