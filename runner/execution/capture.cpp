#include "runner/execution/capture.hpp"

#include <type_traits>

#include "runner/core/page_buffer.hpp"

namespace testrun {
namespace {
// No thread-local with a destructor: mingw's emulated thread-locals may free a thread's
// block before the destructors of its thread-locals run, and such a destructor then
// reads freed memory (seen as a crash of a worker's end under wine).
thread_local CaptureBuffer* t_capture_target = nullptr;
static_assert(std::is_trivially_destructible_v<decltype(t_capture_target)>);
}  // namespace

CaptureBuffer::CaptureBuffer() = default;
CaptureBuffer::~CaptureBuffer() = default;

PageBuffer& CaptureBuffer::bytes() {
  // The one buffer that moves to shared pages when large and kept: the supervisor reads
  // a failing test's output from them after a death.
  if (!bytes_)
    bytes_ = std::make_unique<PageBuffer>(PageBuffer::Pages::Shared);
  return *bytes_;
}

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  this->bytes().append(bytes);
}

void CaptureBuffer::append_all(std::initializer_list<std::string_view> parts) {
  std::lock_guard lock(mutex_);
  PageBuffer& buffer = bytes();
  std::size_t size = 0;
  for (const std::string_view part : parts)
    size += part.size();
  // Room also for what usually follows a message (a note, a backtrace), so that a large
  // buffer does not grow again for a few lines.
  constexpr std::size_t TRAILING_ROOM = 64 * 1024;
  if (buffer.room_size() < size)
    (void)buffer.room(size + TRAILING_ROOM);
  for (const std::string_view part : parts)
    buffer.append(part);
}

std::string CaptureBuffer::copy() const {
  std::lock_guard lock(mutex_);
  return bytes_ ? bytes_->str() : std::string();
}

PageBuffer CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  return bytes_ ? std::move(*bytes_) : PageBuffer();
}

bool CaptureBuffer::try_copy(std::string& out) const {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return false;
  if (bytes_) {
    out.assign(bytes_->view());
  } else {
    out.clear();
  }
  return true;
}

CaptureBuffer* current_capture_target() {
  return t_capture_target;
}

std::shared_ptr<CaptureBuffer> shared_capture_target() {
  return t_capture_target != nullptr ? t_capture_target->shared_from_this() : nullptr;
}

void set_capture_target(CaptureBuffer* target) {
  t_capture_target = target;
}

}  // namespace testrun
