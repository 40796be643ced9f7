#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runner/core/shared_pages.hpp"

// The memory a page buffer keeps its bytes in: on Linux private mappings that grow in
// place by remapping their pages (huge pages where the system has them), elsewhere an
// ordinary heap block. Every function throws std::bad_alloc where it says it allocates and
// there is no room.
namespace testrun::page_memory {

inline constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

// A fresh block of `capacity` bytes; throws std::bad_alloc.
char* map_bytes(std::size_t capacity);

// The block `old` of `old_capacity` grown to `capacity`, its bytes kept; throws
// std::bad_alloc.
char* remap_bytes(char* old, std::size_t old_capacity, std::size_t capacity);

void unmap_bytes(char* p, std::size_t capacity);

// The first `size` bytes in a block of `capacity`, less than `old_capacity`; null when
// there is no room for it (the bytes then stay where they are).
char* shrink_bytes(char* p, std::size_t size, std::size_t old_capacity, std::size_t capacity);

// A block of the shared pages cut to `capacity`.
char* shrink_shared(char* p, std::size_t old_capacity, std::size_t capacity);

// Gives the pages of a range that was copied out back to the system at once.
void release_range(char* p, std::size_t length);

// Asks for huge pages under a fresh large string whose pages are not yet touched.
void advise_huge(std::string& s);

// A span of the shared pages grown to `capacity`; empty when it cannot grow.
std::optional<shared_pages::Span> grow_shared(const shared_pages::Span& span,
                                              std::size_t old_capacity, std::size_t capacity);

}  // namespace testrun::page_memory
