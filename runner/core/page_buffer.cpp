/*
 * Holds bytes in a string, a private mapping, a span of the shared pages or a block of them.
 * `room` decides where they live and moves them on as they grow, `commit` counts what the caller
 * then wrote, and `append` is the two around a copy. A null `mapped_` means the string is in use;
 * otherwise `block_` and `shared_offset_` tell the kind of mapping, by which `release_mapping`
 * picks the matching release. Where bytes are copied to a new place, the old one is let go only
 * afterwards.
 */
#include "runner/core/page_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runner/core/owning_process.hpp"
#include "runner/core/page_memory.hpp"
#include "runner/core/shared_pages.hpp"

namespace testrun {
namespace {

// Copied out in pieces of this size, each released right after.
constexpr std::size_t RELEASE_STEP = 16 * 1024 * 1024;

// Exact multiples stay as they are: with a unit of 4096, 8192 stays 8192, and 5000 gives (5000 +
// 4095) / 4096 * 4096 = 8192.
std::size_t round_up(std::size_t n, std::size_t unit) {
  return (n + unit - 1) / unit * unit;
}

}  // namespace

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : small_(std::move(other.small_)),
      small_used_(std::exchange(other.small_used_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      mapped_capacity_(std::exchange(other.mapped_capacity_, 0)),
      shared_offset_(std::exchange(other.shared_offset_, PRIVATE)),
      block_(std::exchange(other.block_, false)),
      handed_over_(std::exchange(other.handed_over_, false)),
      may_share_(other.may_share_) {
  // A moved-from string has an unspecified value; clearing it leaves the source an empty buffer,
  // which keeps its `may_share_` and can be filled again.
  other.small_.clear();
}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    // The mapping held so far must go before its address is overwritten, or it would leak.
    release_mapping();
    small_ = std::move(other.small_);
    other.small_.clear();
    small_used_ = std::exchange(other.small_used_, 0);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    mapped_capacity_ = std::exchange(other.mapped_capacity_, 0);
    shared_offset_ = std::exchange(other.shared_offset_, PRIVATE);
    block_ = std::exchange(other.block_, false);
    handed_over_ = std::exchange(other.handed_over_, false);
    may_share_ = other.may_share_;
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  release_mapping();
}

void PageBuffer::release_mapping() {
  if (mapped_ != nullptr) {
    // A block has a shared offset too, so `block_` must be asked first.
    if (block_) {
      shared_pages::give_back_block({mapped_, shared_offset_}, mapped_capacity_, handed_over_);
    } else if (shared_offset_ != PRIVATE) {
      shared_pages::give_back({mapped_, shared_offset_}, mapped_capacity_, handed_over_);
    } else {
      page_memory::unmap_bytes(mapped_, mapped_capacity_);
    }
  }
  mapped_ = nullptr;
  mapped_size_ = 0;
  mapped_capacity_ = 0;
  shared_offset_ = PRIVATE;
  block_ = false;
  handed_over_ = false;
}

std::optional<std::uint64_t> PageBuffer::shared_offset() const {
  if (mapped_ == nullptr || shared_offset_ == PRIVATE)
    return std::nullopt;
  return shared_offset_;
}

// The bytes move to private pages of `capacity`: shared ones cannot grow, or this process
// is a child a test forked, whose writes must not reach its parent's pages.
void PageBuffer::move_to_private(std::size_t capacity) {
  // `capacity` must hold at least `mapped_size_` bytes. If this throws, the buffer is still as it
  // was.
  char* p = page_memory::map_bytes(capacity);
  std::memcpy(p, mapped_, mapped_size_);
  // Saved because `release_mapping` zeroes it; the release also resets `shared_offset_` and
  // `block_`, as the new private mapping needs.
  const std::size_t size = mapped_size_;
  release_mapping();
  mapped_ = p;
  mapped_size_ = size;
  mapped_capacity_ = capacity;
}

// The bytes move into a block of the shared pages of at least `capacity`; false when none
// is lent (they then stay where they are).
bool PageBuffer::move_to_block(std::size_t capacity) {
  std::optional<shared_pages::Span> block = shared_pages::lend_block(capacity);
  if (!block)
    return false;
  // The view covers the string as well as an older, smaller block, and the copy is done before
  // either is freed.
  const std::string_view bytes = view();
  std::memcpy(block->data, bytes.data(), bytes.size());
  const std::size_t size = bytes.size();
  if (mapped_ != nullptr) {
    release_mapping();
  } else {
    std::string().swap(small_);
    small_used_ = 0;
  }
  mapped_ = block->data;
  mapped_size_ = size;
  mapped_capacity_ = capacity;
  shared_offset_ = block->offset;
  block_ = true;
  return true;
}

char* PageBuffer::room(std::size_t at_least) {
  if (mapped_ == nullptr) {
    const std::size_t wanted = small_used_ + at_least;
    // Tried on each call while the bytes are in the string; without a block the steps below go on
    // as for a private buffer. With 4000 of 4096 bytes used and 200 more asked, 4200 is past
    // SHARE_FROM, so 8192 are requested, or BLOCK_MAX if that is less.
    if (may_share_ && wanted > SHARE_FROM && wanted <= shared_pages::BLOCK_MAX &&
        move_to_block(std::min(std::max(wanted, small_.size() * 2), shared_pages::BLOCK_MAX)))
      return mapped_ + mapped_size_;
    if (small_used_ + at_least <= SMALL_LIMIT) {
      // With 100000 of 131072 bytes used and 40000 asked, doubling gives 262144, which is just
      // SMALL_LIMIT.
      if (small_.size() - small_used_ < at_least) {
        small_.resize(std::min(std::max(small_used_ + at_least, small_.size() * 2), SMALL_LIMIT));
      }
      return small_.data() + small_used_;
    }
    // Over the small limit: the bytes move into a mapping once.
    const std::size_t capacity =
        round_up(std::max(small_used_ + at_least, 2 * SMALL_LIMIT), page_memory::HUGE_PAGE);
    // For 300000 bytes wanted, the capacity is 524288 rounded up to 2097152. If this throws, the
    // string still has its bytes.
    char* p = page_memory::map_bytes(capacity);
    std::memcpy(p, small_.data(), small_used_);
    mapped_ = p;
    mapped_size_ = small_used_;
    mapped_capacity_ = capacity;
    std::string().swap(small_);
    small_used_ = 0;
    return mapped_ + mapped_size_;
  }
  // Asked even when there is room enough, since the caller writes straight to the returned
  // address. Afterwards the buffer is private and no block, so any growth takes the remapping path
  // below.
  if (shared_offset_ != PRIVATE && !in_owning_process())
    move_to_private(mapped_capacity_);
  if (block_ && mapped_capacity_ - mapped_size_ < at_least) {
    // A larger block while one will do; past them, private pages as for any large buffer.
    const std::size_t wanted = std::max(mapped_size_ + at_least, mapped_capacity_ * 2);
    // `wanted` includes the doubling, so a full block larger than half of BLOCK_MAX goes private
    // even where its bytes would still fit a block.
    if (!(wanted <= shared_pages::BLOCK_MAX && move_to_block(wanted)))
      move_to_private(round_up(std::max(wanted, 2 * SMALL_LIMIT), page_memory::HUGE_PAGE));
    return mapped_ + mapped_size_;
  }
  if (mapped_capacity_ - mapped_size_ < at_least) {
    const std::size_t capacity =
        round_up(std::max(mapped_size_ + at_least, mapped_capacity_ * 2), page_memory::HUGE_PAGE);
    if (shared_offset_ == PRIVATE) {
      // A full 2 MiB mapping asked for one more byte grows to 4 MiB. The fields change only after
      // the call returns, so if it throws the buffer still owns the old mapping.
      mapped_ = page_memory::remap_bytes(mapped_, mapped_capacity_, capacity);
      mapped_capacity_ = capacity;
    } else if (const std::optional<shared_pages::Span> grown = page_memory::grow_shared(
                   {mapped_, shared_offset_}, mapped_capacity_, capacity)) {
      // The span may lie elsewhere now, so address and offset change together.
      mapped_ = grown->data;
      shared_offset_ = grown->offset;
      mapped_capacity_ = capacity;
    } else {
      move_to_private(capacity);
    }
  }
  return mapped_ + mapped_size_;
}

std::size_t PageBuffer::room_size() const {
  return mapped_ != nullptr ? mapped_capacity_ - mapped_size_ : small_.size() - small_used_;
}

// Nothing is checked here: `written` must not exceed `room_size()`.
void PageBuffer::commit(std::size_t written) {
  if (mapped_ != nullptr) {
    mapped_size_ += written;
  } else {
    small_used_ += written;
  }
}

void PageBuffer::append(std::string_view bytes) {
  if (bytes.empty())
    return;
  // `bytes` must not view this buffer itself: `room` may release the memory they lie in before the
  // copy.
  char* at = room(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  commit(bytes.size());
}

std::string PageBuffer::take_string(std::size_t extra) {
  if (mapped_ == nullptr) {
    small_.resize(small_used_);
    std::string out = std::move(small_);
    small_.clear();
    small_used_ = 0;
    if (extra > 0)
      out.reserve(out.size() + extra);
    return out;
  }
  std::string out;
  // Reserved in full so that no append below reallocates, and still untouched when `advise_huge`
  // asks for its pages.
  out.reserve(mapped_size_ + extra);
  page_memory::advise_huge(out);
  // A mapping with 40 MiB of bytes goes in pieces of 16, 16 and 8 MiB.
  for (std::size_t done = 0; done < mapped_size_; done += RELEASE_STEP) {
    const std::size_t piece = std::min(RELEASE_STEP, mapped_size_ - done);
    out.append(mapped_ + done, piece);
    if (!block_)  // a block's pages stay for the next output of its size
      page_memory::release_range(mapped_ + done, piece);
  }
  release_mapping();
  return out;
}

void PageBuffer::release_spare(std::size_t extra) {
  constexpr std::size_t PAGE = 4096;
  // At least one page, even for a mapping without bytes: 0 gives 4096, and 5000 gives 8192.
  const std::size_t capacity = round_up(std::max<std::size_t>(mapped_size_ + extra, 1), PAGE);
  // A block is shared already, and as small as its bytes allow.
  if (mapped_ == nullptr || block_)
    return;
  // The one copy a kept buffer makes goes into the shared pages where the process lends
  // them, so that the other process can read the bytes.
  if (may_share_ && shared_offset_ == PRIVATE) {
    if (const std::optional<shared_pages::Span> span =
            shared_pages::lend_filled(mapped_, mapped_size_, capacity)) {
      // The release zeroes the size and clears `handed_over_`, so `hand_over` has to come after
      // this call to last.
      const std::size_t size = mapped_size_;
      release_mapping();
      mapped_ = span->data;
      mapped_size_ = size;
      mapped_capacity_ = capacity;
      shared_offset_ = span->offset;
      return;
    }
  }
  if (capacity >= mapped_capacity_)
    return;
  char* smaller =
      shared_offset_ != PRIVATE
          ? page_memory::shrink_shared(mapped_, mapped_capacity_, capacity)
          : page_memory::shrink_bytes(mapped_, mapped_size_, mapped_capacity_, capacity);
  if (smaller == nullptr)
    return;  // kept as it is
  mapped_ = smaller;
  mapped_capacity_ = capacity;
}

void PageBuffer::clear() {
  release_mapping();
  // Swapping with an empty string lets the storage go, which clearing it need not do.
  std::string().swap(small_);
  small_used_ = 0;
}

}  // namespace testrun
