#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "runner/core/page_buffer.hpp"

namespace testrun {

// One test's captured output: a growable byte buffer shared by the test's worker and the
// threads it starts through the frame's helper. A large output grows without being copied
// and is copied once, when it is taken.
class CaptureBuffer {
 public:
  void append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.append(bytes);
  }
  // Appends the parts as one piece: room for all of them is made once (a large part is
  // then copied once, not again when the buffer doubles for a small part after it), and
  // no other thread's output lands between them.
  void append_all(std::initializer_list<std::string_view> parts) {
    std::lock_guard lock(mutex_);
    std::size_t size = 0;
    for (const std::string_view part : parts)
      size += part.size();
    // Room also for what usually follows a message (a note, a backtrace), so that a large
    // buffer does not grow again for a few lines.
    constexpr std::size_t TRAILING_ROOM = 64 * 1024;
    if (bytes_.room_size() < size)
      (void)bytes_.room(size + TRAILING_ROOM);
    for (const std::string_view part : parts)
      bytes_.append(part);
  }
  std::string copy() const {
    std::lock_guard lock(mutex_);
    return std::string(bytes_.view());
  }
  // Takes the bytes out; later appends (from threads the test started) land in an empty
  // buffer that nobody reads.
  std::string take() {
    std::lock_guard lock(mutex_);
    return bytes_.take_string();
  }
  // Used on the path that ends the process: never blocks on a lock held by a thread
  // that cannot release it any more.
  bool try_copy(std::string& out) const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
      return false;
    out.assign(bytes_.view());
    return true;
  }

 private:
  mutable std::mutex mutex_;
  PageBuffer bytes_;
};

// The calling thread's capture target (null when it has none).
std::shared_ptr<CaptureBuffer> current_capture_target();
void set_capture_target(std::shared_ptr<CaptureBuffer> target);

}  // namespace testrun
