/*
 * Lends nothing and reads nothing: `open` reports failure and each lending call returns empty,
 * which sends buffers to private pages.
 */
#include "runner/core/shared_pages.hpp"

namespace testrun::shared_pages {

// Runs on Windows are unsupervised: every buffer's pages are its own.
bool open() {
  return false;
}

void stop_lending() {}

std::optional<Span> lend(std::size_t) {
  return std::nullopt;
}

std::optional<Span> lend_filled(const char*, std::size_t, std::size_t) {
  return std::nullopt;
}

std::optional<Span> grow(const Span&, std::size_t, std::size_t) {
  return std::nullopt;
}

void give_back(const Span&, std::size_t, bool) {}

// `capacity` stays as the caller passed it, since no block size is chosen.
std::optional<Span> lend_block(std::size_t&) {
  return std::nullopt;
}

void give_back_block(const Span&, std::size_t, bool) {}

std::string read(std::uint64_t, std::size_t) {
  return {};
}

// Even a valid descriptor gives an empty string here.
std::string read_range(int, std::uint64_t, std::size_t) {
  return {};
}

}  // namespace testrun::shared_pages
