#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace testrun {

class PageBuffer;

// One test's captured output: a growable byte buffer shared by the test's worker and the
// threads it starts through the frame's helper. A large output grows without being copied
// and leaves without being copied; a test that prints nothing allocates nothing.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
 public:
  CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;
  ~CaptureBuffer();

  void append(std::string_view bytes);
  // Appends the parts as one piece: room for all of them is made once, and no other
  // thread's output lands between them.
  void append_all(std::initializer_list<std::string_view> parts);
  std::string copy() const;
  // Takes the bytes out; later appends (from threads the test started) land in an empty
  // buffer that nobody reads.
  PageBuffer take();
  // Used on the path that ends the process: never blocks on a lock held by a thread
  // that cannot release it any more.
  bool try_copy(std::string& out) const;

 private:
  PageBuffer& bytes();  // made on first use; the lock is held

  mutable std::mutex mutex_;
  std::unique_ptr<PageBuffer> bytes_;
};

// The calling thread's capture target (null when it has none). The thread holds a plain
// pointer: whoever sets a target keeps it alive until it clears it (CaptureTargetScope).
CaptureBuffer* current_capture_target();
// The same, shared, for a thread that must keep it alive on its own.
std::shared_ptr<CaptureBuffer> shared_capture_target();
void set_capture_target(CaptureBuffer* target);

// Makes `target` the calling thread's capture target for the scope's life; no target
// afterwards.
class CaptureTargetScope {
 public:
  explicit CaptureTargetScope(CaptureBuffer* target) { set_capture_target(target); }
  ~CaptureTargetScope() { set_capture_target(nullptr); }
  CaptureTargetScope(const CaptureTargetScope&) = delete;
  CaptureTargetScope& operator=(const CaptureTargetScope&) = delete;
};

}  // namespace testrun
