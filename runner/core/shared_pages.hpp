#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The pages a supervised run's two processes share: one memory file, made before the
// split, that holds the test process's captured outputs (no other buffer asks for them):
// a large one moves there when it is kept, a middling one is captured there from its
// start. A failing test's output then lies where the supervisor can read it after a
// death, and is never copied for it again. Process-wide. Until `open` succeeds,
// after `stop_lending`, in a child a test forked, or where the system has no such file,
// buffers take private pages.
namespace testrun::shared_pages {

struct Span {
  char* data;
  std::uint64_t offset;  // in the file
};

// Makes the file; false where none can be had.
bool open();
// The supervisor keeps the file to read from it, and lends nothing.
void stop_lending();

// A mapping of `capacity` bytes over a range of the file of its own, room to grow
// included; empty when nothing is lent.
std::optional<Span> lend(std::size_t capacity);
// The same, its first `size` bytes written from `bytes`: written into the file before it
// is mapped, which spares a fault and the clearing of each fresh page.
std::optional<Span> lend_filled(const char* bytes, std::size_t size, std::size_t capacity);
// The span's mapping grown to `capacity`, where it may have moved; empty when it cannot
// grow (the caller then moves the bytes to private pages).
std::optional<Span> grow(const Span& span, std::size_t old_capacity, std::size_t capacity);
// Unmaps the span. Its pages go back to the system unless `keep`: the other process may
// still read them.
void give_back(const Span& span, std::size_t capacity, bool keep);

// Blocks of BLOCK_MIN to BLOCK_MAX bytes, carved from one range of the file that is mapped
// once, for a middling output: lending one costs no system call, and one given back
// without being kept goes to the next output of its size, its pages already there.
constexpr std::size_t BLOCK_MIN = 8 * 1024;
constexpr std::size_t BLOCK_MAX = 256 * 1024;
// A block of at least `capacity` bytes, which it rounds up to the block's size; empty
// when nothing is lent or `capacity` is past BLOCK_MAX.
std::optional<Span> lend_block(std::size_t& capacity);
// The block is the next one's of its size, unless `keep`.
void give_back_block(const Span& span, std::size_t capacity, bool keep);

// The bytes at `offset`; fewer where the file has fewer.
std::string read(std::uint64_t offset, std::size_t size);
// The same for any file: the bytes at `offset` of the file open as `fd`.
std::string read_range(int fd, std::uint64_t offset, std::size_t size);

}  // namespace testrun::shared_pages
