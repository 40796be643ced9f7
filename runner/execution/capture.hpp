#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace testrun {

// One test's captured output: a growable byte buffer shared by the test's worker and the
// threads it starts through the frame's helper.
class CaptureBuffer {
 public:
  void append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.append(bytes);
  }
  std::string copy() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // Moves the bytes out; later appends (from threads the test started) land in an empty
  // buffer that nobody reads.
  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(bytes_, std::string());
  }
  // Used on the path that ends the process: never blocks on a lock held by a thread
  // that cannot release it any more.
  bool try_copy(std::string& out) const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
      return false;
    out = bytes_;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

// The calling thread's capture target (null when it has none).
std::shared_ptr<CaptureBuffer> current_capture_target();
void set_capture_target(std::shared_ptr<CaptureBuffer> target);

}  // namespace testrun
