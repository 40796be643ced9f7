#include "runner/execution/capture.hpp"

namespace testrun {
namespace {
thread_local std::shared_ptr<CaptureBuffer> t_capture_target;
}  // namespace

std::shared_ptr<CaptureBuffer> current_capture_target() {
  return t_capture_target;
}

void set_capture_target(std::shared_ptr<CaptureBuffer> target) {
  t_capture_target = std::move(target);
}

}  // namespace testrun
