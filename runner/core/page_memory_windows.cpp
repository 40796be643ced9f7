/*
 * Serves the page buffer from malloc, realloc and free, which keep track of block sizes
 * themselves, so the old capacities go unused. The page hints do nothing here, and growing a
 * shared span is passed on to the shared pages.
 */
#include "runner/core/page_memory.hpp"

#include <cstdlib>
#include <new>

// No mappings that grow in place: an ordinary heap block.
namespace testrun::page_memory {

char* map_bytes(std::size_t capacity) {
  void* p = std::malloc(capacity);
  if (p == nullptr)
    throw std::bad_alloc();
  return static_cast<char*>(p);
}

char* remap_bytes(char* old, std::size_t, std::size_t capacity) {
  // A failed realloc leaves `old` valid, so the caller still owns it after the throw.
  void* p = std::realloc(old, capacity);
  if (p == nullptr)
    throw std::bad_alloc();
  return static_cast<char*>(p);
}

void unmap_bytes(char* p, std::size_t) {
  std::free(p);
}

char* shrink_bytes(char* p, std::size_t, std::size_t, std::size_t capacity) {
  return static_cast<char*>(std::realloc(p, capacity));
}

char* shrink_shared(char* p, std::size_t, std::size_t) {
  return p;
}

void release_range(char*, std::size_t) {}
void advise_huge(std::string&) {}

std::optional<shared_pages::Span> grow_shared(const shared_pages::Span& span,
                                              std::size_t old_capacity, std::size_t capacity) {
  return shared_pages::grow(span, old_capacity, capacity);
}

}  // namespace testrun::page_memory
