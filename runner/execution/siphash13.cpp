/*
 * Bytes given to the write overloads are cut into 8-byte little-endian blocks, and each full block
 * is mixed into the four state words at once. Up to seven bytes that do not fill a block wait in
 * the tail for the next write. finish mixes the tail and the length into a copy of the state, so
 * more writes may follow it.
 */
#include "runner/execution/siphash13.hpp"

#include <bit>

namespace testrun {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t block) {
    v3 ^= block;
    round();  // c = 1
    v0 ^= block;
  }
};

// Builds the word with shifts, so the result does not depend on the host's byte order: bytes 01 02
// give 0x0201. count must not exceed 8, or the shift would reach the word's width.
std::uint64_t load_le(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  }
  return word;
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress_block(std::uint64_t block) {
  State s{v0_, v1_, v2_, v3_};
  s.absorb(block);
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  total_len_ += bytes.size();
  std::size_t pos = 0;
  // Complete a block left over from an earlier write first.
  while (tail_len_ > 0 && pos < bytes.size()) {
    tail_[tail_len_++] = bytes[pos++];
    if (tail_len_ == tail_.size()) {
      compress_block(load_le(tail_.data(), tail_.size()));
      tail_len_ = 0;
    }
  }
  // Here the tail is empty or the input is used up, so whole blocks can be read straight from the
  // input.
  for (; bytes.size() - pos >= 8; pos += 8) {
    compress_block(load_le(bytes.data() + pos, 8));
  }
  while (pos < bytes.size()) {
    tail_[tail_len_++] = bytes[pos++];
  }
}

void SipHasher13::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u8(std::uint8_t value) {
  write(std::span(&value, 1));
}

void SipHasher13::write_u64(std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  write(bytes);
}

std::uint64_t SipHasher13::finish() const {
  // The tail holds at most seven bytes here, which leaves the top byte free: after 11 bytes
  // written it holds three, and the top byte is 11.
  State s{v0_, v1_, v2_, v3_};
  // The last block holds the remaining bytes and, in its top byte, the length mod 256.
  const std::uint64_t last = load_le(tail_.data(), tail_len_) | (total_len_ << 56);
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) {  // d = 3
    s.round();
  }
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  SipHasher13 hasher(k0, k1);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace testrun
