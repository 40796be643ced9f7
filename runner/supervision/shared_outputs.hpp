#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/page_buffer.hpp"
#include "runner/supervision/wire_records.hpp"

namespace testrun {

// Captured outputs that a supervised run's two processes share, so that the bytes never
// cross the pipe and the supervisor keeps none of them in memory; it reads them back only
// to finish a report after a death. An output in the shared pages (shared_pages.hpp: a
// middling one captured there, a large one moved there once kept) is only named; any
// other is written once to an unnamed file opened before the split, its places taken
// from `end`, which both processes see.
class SharedOutputs {
 public:
  // An unnamed file in memory where the system has them (Linux), else in TMPDIR (else
  // /tmp); null where the system makes none.
  static std::unique_ptr<SharedOutputs> open(std::atomic<std::uint64_t>& end);
  ~SharedOutputs();
  SharedOutputs(const SharedOutputs&) = delete;
  SharedOutputs& operator=(const SharedOutputs&) = delete;

  // Writes `bytes` at the next free place; empty when they could not be written.
  std::optional<OutputPlace> keep(std::string_view bytes);
  // Names the place of an output in the shared pages, which it keeps there; else writes
  // it as `keep` does.
  std::optional<OutputPlace> keep(const PageBuffer& output);
  // The bytes at `place`; fewer when the file has fewer.
  std::string read(const OutputPlace& place) const;

 private:
  SharedOutputs(int fd, std::atomic<std::uint64_t>& end) : fd_(fd), end_(end) {}

  int fd_;
  std::atomic<std::uint64_t>& end_;
};

}  // namespace testrun
