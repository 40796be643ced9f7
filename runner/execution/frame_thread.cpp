/*
 * Runs a callable on a pthread with a fixed stack size. The callable reaches the new thread as a
 * heap pointer, which the entry function takes over and deletes. Only started_ tells whether a
 * thread is still to be joined, so a moved-from object joins nothing.
 */
#include "runner/execution/frame_thread.hpp"

#include <memory>
#include <system_error>
#include <utility>

namespace testrun {
namespace {

void* frame_thread_entry(void* raw) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

FrameThread::FrameThread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, FRAME_THREAD_STACK_SIZE);
  const int error = pthread_create(&thread_, &attr, frame_thread_entry, owned.get());
  pthread_attr_destroy(&attr);
  // No thread took the pointer, so owned still deletes the body as the exception leaves.
  if (error != 0)
    throw std::system_error(error, std::generic_category(), "pthread_create");
  owned.release();  // the thread owns its body now
  started_ = true;
}

FrameThread::FrameThread(FrameThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

FrameThread& FrameThread::operator=(FrameThread&& other) noexcept {
  if (this != &other) {
    // The thread held so far must end first: overwriting its handle would leave nothing to join it
    // by.
    join();
    thread_ = other.thread_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

FrameThread::~FrameThread() {
  join();
}

void FrameThread::join() {
  if (!started_)
    return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

}  // namespace testrun
