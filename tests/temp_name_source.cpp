/*
 * Makes candidate names from a small generator whose 64-bit state is seeded at construction,
 * advanced for each character drawn, and replaced by system randomness if a fourth name is asked
 * for.
 */
#include "tests/temp_name_source.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string_view>

#include "tests/system_random.hpp"

namespace testrun {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::atomic<std::uint64_t> g_sources_made{0};

}  // namespace

TempNameSource::TempNameSource() {
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The counter times an odd constant keeps two sources made by one process at the same clock tick
  // from starting with the same state.
  state_ = now ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
           (g_sources_made.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

// splitmix64: fast, and every seed gives a full-period sequence.
std::uint64_t TempNameSource::next_random() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string TempNameSource::next() {
  // The count goes up after this check, so it holds on the fourth call, when three names have been
  // given.
  if (names_given_ == 3) {
    // A failing source leaves the generator as it was.
    if (const std::optional<std::uint64_t> seed = system_random())
      state_ = *seed;
  }
  ++names_given_;
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i)
    name += ALPHABET[next_random() % ALPHABET.size()];
  return name;
}

}  // namespace testrun
