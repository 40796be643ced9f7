#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace testrun {

// A byte buffer for outputs of unknown, possibly large size. It starts as a small string;
// past SMALL_LIMIT its bytes live in one anonymous mapping that grows by remapping its
// pages, so no byte is copied while it grows, and a large mapping asks for huge pages,
// so that filling it takes few page faults. Move-only; not synchronised.
class PageBuffer {
 public:
  static constexpr std::size_t SMALL_LIMIT = 256 * 1024;

  PageBuffer() = default;
  // Takes the string's bytes as they are, without copying them.
  explicit PageBuffer(std::string bytes) : small_(std::move(bytes)), small_used_(small_.size()) {}
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();

  std::size_t size() const { return mapped_ != nullptr ? mapped_size_ : small_used_; }
  bool empty() const { return size() == 0; }
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(mapped_, mapped_size_)
                              : std::string_view(small_.data(), small_used_);
  }

  void append(std::string_view bytes);
  // Writable room of at least `at_least` bytes after the end; `commit` then adds the
  // bytes written there. For reading straight into the buffer. Throws std::bad_alloc when
  // no room can be had.
  char* room(std::size_t at_least);
  std::size_t room_size() const;
  void commit(std::size_t written);

  // The bytes as a string with `extra` spare capacity at its end, leaving this buffer
  // empty. A small buffer's string is moved out; a mapping is copied once and released
  // piece by piece as it is copied, so the bytes are held about once throughout.
  std::string take_string(std::size_t extra = 0);
  void clear();

 private:
  void release_mapping();

  // Small phase: small_ is sized to its room, the first small_used_ bytes are kept.
  std::string small_;
  std::size_t small_used_ = 0;
  char* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::size_t mapped_capacity_ = 0;
};

}  // namespace testrun
