#include "runner/execution/capture.hpp"

#include "runner/core/page_buffer.hpp"

namespace testrun {
namespace {
thread_local std::shared_ptr<CaptureBuffer> t_capture_target;
}  // namespace

CaptureBuffer::CaptureBuffer() = default;
CaptureBuffer::~CaptureBuffer() = default;

PageBuffer& CaptureBuffer::bytes() {
  if (!bytes_)
    bytes_ = std::make_unique<PageBuffer>();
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

std::shared_ptr<CaptureBuffer> current_capture_target() {
  return t_capture_target;
}

void set_capture_target(std::shared_ptr<CaptureBuffer> target) {
  t_capture_target = std::move(target);
}

}  // namespace testrun
