#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testrun {

// The stack of the frame's own helper threads (pipe readers and writers, for example).
// Fixed, so that a small worker stack setting, which becomes the process default, cannot
// starve them.
inline constexpr std::size_t FRAME_THREAD_STACK_SIZE = 256 * 1024;

// A joinable thread of the frame with a stack of its own size. Throws std::system_error
// when the thread cannot be created, as std::thread does.
class FrameThread {
 public:
  FrameThread() = default;
  explicit FrameThread(std::function<void()> body);
  FrameThread(FrameThread&& other) noexcept;
  FrameThread& operator=(FrameThread&& other) noexcept;
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;
  // Joins a thread that is still joinable: a frame thread is never left behind.
  ~FrameThread();

  bool joinable() const { return started_; }
  void join();

 private:
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace testrun
