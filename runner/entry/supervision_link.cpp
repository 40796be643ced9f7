/*
 * Packs each notice into one frame and writes it to the supervisor's pipe under a lock, so frames
 * from different threads cannot mix. Only the ending bypasses the pipe, going to the shared board.
 */
#include "runner/entry/supervision_link.hpp"

#include "runner/core/console_write.hpp"

namespace testrun {

void SupervisionLink::send(WireWriter& message) {
  const std::string& frame = message.frame();
  const std::lock_guard lock(lock_);
  (void)write_fd_all(fd_, frame);
}

void SupervisionLink::temp_dir_created(const std::string& path) {
  WireWriter message(WireKind::TempDirCreated);
  send(message.text(path));
}

void SupervisionLink::temp_dir_forgotten(const std::string& path) {
  WireWriter message(WireKind::TempDirForgotten);
  send(message.text(path));
}

void SupervisionLink::group_started(pid_t group) {
  WireWriter message(WireKind::GroupStarted);
  send(message.u64(static_cast<std::uint64_t>(group)));
}

void SupervisionLink::group_forgotten(pid_t group) {
  WireWriter message(WireKind::GroupForgotten);
  send(message.u64(static_cast<std::uint64_t>(group)));
}

void SupervisionLink::test_output(std::string_view test_name, std::string_view bytes) {
  WireWriter message(WireKind::TestOutput);
  send(message.text(test_name).text(bytes));
}

void SupervisionLink::test_called_exit(std::string_view test_name, int status) {
  WireWriter message(WireKind::TestCalledExit);
  // The cast sign-extends a negative status: -1 travels as 2^64 - 1.
  send(message.text(test_name).u64(static_cast<std::uint64_t>(status)));
}

void SupervisionLink::ending(int status) {
  // The status must be stored before the flag's release store: the supervisor's acquire load that
  // sees 1 then also sees this status, which it compares with the wait status.
  board_.end_status.store(status, std::memory_order_relaxed);
  board_.ended.store(1, std::memory_order_release);
}

}  // namespace testrun
