#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testrun {

// Where the handler of a fatal signal leaves the frames of the thread the signal ends,
// in memory a supervising process reads: it runs the same program, forked before any
// test, so it can name them after the test process has gone. Only what `count` says was
// written is read, never more than the room: a test can write here too.
struct CrashFrames {
  static constexpr std::size_t MOST = 128;
  // Set last, once the frames are written.
  std::atomic<std::uint32_t> count{0};
  // The address the signal interrupted: where the thread's own frames begin.
  std::atomic<std::uint64_t> interrupted{0};
  std::atomic<std::uint64_t> frames[MOST]{};

  void clear() {
    count.store(0);
    interrupted.store(0);
  }
  std::vector<void*> written() const {
    const std::uint32_t n = count.load(std::memory_order_acquire);
    std::vector<void*> out;
    for (std::size_t i = 0; i < n && i < MOST; ++i)
      out.push_back(reinterpret_cast<void*>(frames[i].load(std::memory_order_relaxed)));
    return out;
  }
};

}  // namespace testrun
