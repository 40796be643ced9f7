#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace testrun {

// Streaming SipHash-1-3 (one compression round per block, three finalisation rounds) with
// a 128-bit key. Hashing a message in pieces gives the same value as hashing it whole, so
// callers frame their data as a byte string and feed it as it comes.
class SipHasher13 {
 public:
  // The key is k0 || k1, each taken as a little-endian 64-bit word.
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t value);
  // Eight bytes, least significant first.
  void write_u64(std::uint64_t value);

  // The hash of everything written so far; the hasher stays usable.
  std::uint64_t finish() const;

 private:
  void compress_block(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::array<std::uint8_t, 8> tail_{};
  std::size_t tail_len_ = 0;
  std::uint64_t total_len_ = 0;
};

// SipHash-1-3 of a whole byte string.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace testrun
