#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace testrun {

// A byte buffer for outputs of unknown, possibly large size: a captured output from the
// test that prints it to the report that shows it. It starts as a small string; past
// SMALL_LIMIT its bytes live in one mapping that grows by remapping its pages, so no byte
// is copied while it grows, and a large mapping asks for huge pages, so that filling it
// takes few page faults. Its pages are private; one made for shared pages moves its
// bytes into the shared pages (shared_pages.hpp), where the process lends them, when it is
// kept (`release_spare`). Not synchronised.
class PageBuffer {
 public:
  static constexpr std::size_t SMALL_LIMIT = 256 * 1024;

  // Only a test's captured output, which the supervisor may have to read after a death,
  // asks for shared pages: a middling one (past SHARE_FROM, up to the shared pages'
  // BLOCK_MAX) is captured in a block of them, so that keeping it copies nothing; a large
  // one moves there only once it is kept, so that it is filled at the speed of private
  // memory (shared memory may have no huge pages), and one that is dropped never touches
  // them.
  enum class Pages { Private, Shared };
  static constexpr std::size_t SHARE_FROM = 4 * 1024;

  PageBuffer() = default;
  explicit PageBuffer(Pages pages) : may_share_(pages == Pages::Shared) {}
  // Takes the string's bytes as they are, without copying them.
  PageBuffer(std::string bytes) : small_(std::move(bytes)), small_used_(small_.size()) {}
  PageBuffer(std::string_view bytes) : PageBuffer(std::string(bytes)) {}
  PageBuffer(const char* bytes) : PageBuffer(std::string(bytes)) {}
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  // A copy holds its bytes in a string of its own, as a copied string would.
  PageBuffer(const PageBuffer& other) : PageBuffer(other.view()) {}
  PageBuffer& operator=(const PageBuffer& other) {
    if (this != &other)
      *this = PageBuffer(other.view());
    return *this;
  }
  ~PageBuffer();

  std::size_t size() const { return mapped_ != nullptr ? mapped_size_ : small_used_; }
  bool empty() const { return size() == 0; }
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(mapped_, mapped_size_)
                              : std::string_view(small_.data(), small_used_);
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  friend bool operator==(const PageBuffer& a, std::string_view b) { return a.view() == b; }

  void append(std::string_view bytes);
  PageBuffer& operator+=(std::string_view bytes) {
    append(bytes);
    return *this;
  }

  // Where the bytes lie in the shared pages, when they lie there.
  std::optional<std::uint64_t> shared_offset() const;
  // The other process of the run reads the bytes from the shared pages: they stay there
  // when this buffer lets them go.
  void hand_over() const { handed_over_ = true; }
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
  // Gives back the mapping's pages past the bytes and `extra` more, for a buffer that may
  // be kept to the end of the run: a large mapping may hold whole huge pages of which a
  // few bytes are used. The bytes are copied once to do so: into shared pages for a
  // buffer made for them, where the process lends them, else into small private pages;
  // shared ones are not copied again. Never throws: without room for the copy the buffer
  // stays as it is.
  void release_spare(std::size_t extra = 0);

 private:
  void release_mapping();
  void move_to_private(std::size_t capacity);
  bool move_to_block(std::size_t capacity);

  // Small phase: small_ is sized to its room, the first small_used_ bytes are kept.
  std::string small_;
  std::size_t small_used_ = 0;
  char* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::size_t mapped_capacity_ = 0;
  static constexpr std::uint64_t PRIVATE = ~std::uint64_t{0};
  std::uint64_t shared_offset_ = PRIVATE;  // else the mapping is the shared pages'
  bool block_ = false;                     // the shared mapping is a block of them
  mutable bool handed_over_ = false;
  bool may_share_ = false;  // a mapping may take shared pages
};

}  // namespace testrun
