/*
 * Computes a repeatable order from a seed and the test names. The names are hashed once, then a
 * chain of hashes starting from the seed supplies one number for each step of a Fisher-Yates
 * shuffle. The descriptor overloads only tell the header's template where to find the descriptor.
 */
#include "runner/execution/shuffle_tests.hpp"

#include <numeric>

#include "runner/execution/siphash13.hpp"

namespace testrun {
namespace {

// Marks the start of each test's record in the digest input.
constexpr std::uint64_t TEST_RECORD_MARKER = 2;
// Ends each name, so that no two different name lists frame to the same bytes.
constexpr std::uint8_t NAME_TERMINATOR = 0xFF;

}  // namespace

std::uint64_t name_digest(std::span<const ShuffleKey> keys) {
  SipHasher13 hasher;
  hasher.write_u64(keys.size());
  for (const ShuffleKey& key : keys) {
    hasher.write_u64(TEST_RECORD_MARKER);
    hasher.write(key.name);
    hasher.write_u8(NAME_TERMINATOR);
    hasher.write_u64(key.pad_name ? 1 : 0);
  }
  return hasher.finish();
}

std::vector<std::size_t> shuffle_order(std::uint64_t seed, std::span<const ShuffleKey> keys) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (n == 0) {
    return order;
  }
  const std::uint64_t digest = name_digest(keys);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    SipHasher13 hasher;
    hasher.write_u64(state);
    hasher.write_u64(digest);
    // Each hash is the next step's input, so the steps depend on running in this order.
    state = hasher.finish();
    // Picks from the places not yet settled: with n = 5, i = 2 and state 7, j = 2 + 7 % 3 = 3. The
    // divisor is at least 1, since i stays below n.
    const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
    std::swap(order[i], order[j]);
  }
  return order;
}

void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests) {
  // The explicit reference return type matters: without it the lambda would return a copy, and the
  // name views would outlive it.
  shuffle_tests(seed, tests,
                [](const TestDescriptor& test) -> const TestDescriptor& { return test; });
}

void shuffle_tests(std::uint64_t seed, std::vector<std::pair<std::size_t, TestDescriptor>>& tests) {
  shuffle_tests(seed, tests,
                [](const std::pair<std::size_t, TestDescriptor>& entry) -> const TestDescriptor& {
                  return entry.second;
                });
}

}  // namespace testrun
