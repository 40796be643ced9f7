#include "runner/execution/siphash13.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace testrun {
namespace {

// The bytes 0, 1, ..., n-1.
std::string counting_bytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) {
    bytes.push_back(static_cast<char>(i));
  }
  return bytes;
}

// Reference values computed with an independent implementation of the construction
// (written at development time from the published description and checked against the
// published SipHash-2-4 vector before switching it to one and three rounds). The
// lengths cover the empty message, partial last blocks and exact block multiples.
struct Vector {
  std::size_t length;
  std::uint64_t zero_key_hash;
};

class SipHash13ZeroKey : public ::testing::TestWithParam<Vector> {};

TEST_P(SipHash13ZeroKey, MatchesReference) {
  EXPECT_EQ(siphash13(counting_bytes(GetParam().length)), GetParam().zero_key_hash);
}

INSTANTIATE_TEST_SUITE_P(
    CountingBytes, SipHash13ZeroKey,
    ::testing::Values(Vector{0, 0xd1fba762150c532cULL}, Vector{1, 0x68a914128e01e473ULL},
                      Vector{7, 0x2f098ab0c751325aULL}, Vector{8, 0xead411e67ebe2eeaULL},
                      Vector{9, 0x75927f9d95124362ULL}, Vector{15, 0xf30eb725bb91c9eaULL},
                      Vector{16, 0x8972188433a5c5b7ULL}, Vector{63, 0x385d3e39e5f37359ULL}));

TEST(SipHash13, UsesBothKeyHalvesLittleEndian) {
  // Key bytes 00..0f, message bytes 00..0e.
  EXPECT_EQ(siphash13(counting_bytes(15), 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL),
            0xd320d86d2a519956ULL);
}

TEST(SipHasher13, PiecewiseWritesEqualOneWrite) {
  const std::string message = counting_bytes(63);
  const std::uint64_t whole = siphash13(message);
  for (std::size_t first = 0; first <= message.size(); ++first) {
    for (std::size_t second = first; second <= message.size(); second += 5) {
      SipHasher13 hasher;
      hasher.write(std::string_view(message).substr(0, first));
      hasher.write(std::string_view(message).substr(first, second - first));
      hasher.write(std::string_view(message).substr(second));
      ASSERT_EQ(hasher.finish(), whole) << "split at " << first << " and " << second;
    }
  }
  SipHasher13 byte_by_byte;
  for (char c : message) {
    byte_by_byte.write_u8(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(byte_by_byte.finish(), whole);
}

TEST(SipHasher13, WriteU64IsEightLittleEndianBytes) {
  SipHasher13 words;
  words.write_u8(0xAA);  // off block alignment, so the words straddle blocks
  words.write_u64(0x0706050403020100ULL);
  words.write_u64(0x0f0e0d0c0b0a0908ULL);
  std::string expected = "\xAA" + counting_bytes(16);
  EXPECT_EQ(words.finish(), siphash13(expected));
}

TEST(SipHasher13, FinishLeavesHasherUsable) {
  SipHasher13 hasher;
  hasher.write(counting_bytes(9));
  EXPECT_EQ(hasher.finish(), hasher.finish());
  hasher.write(counting_bytes(16).substr(9));
  EXPECT_EQ(hasher.finish(), siphash13(counting_bytes(16)));
}

}  // namespace
}  // namespace testrun
