#include "runner/supervision/supervision_link.hpp"

#include "runner/core/console_write.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/supervision/wire_records.hpp"

namespace testrun {

void SupervisionLink::send(std::string_view frame) {
  // A child that a test forked shares the pipe but is not the test process: what it would
  // say is not the run's, and the lock may have been held by a thread when it was forked.
  if (!in_owning_process())
    return;
  const std::lock_guard lock(lock_);
  if (write_fd_all(fd_, frame) != 0)
    board_.link_lost.store(1, std::memory_order_release);
}

bool SupervisionLink::log_start(std::uint64_t event, std::size_t run_index) {
  // A forked child says nothing, as it sends nothing.
  if (!in_owning_process())
    return true;
  return board_.log_start(event, run_index);
}

std::optional<OutputPlace> SupervisionLink::keep_output(const PageBuffer& output) {
  if (outputs_ == nullptr || !in_owning_process())
    return std::nullopt;
  return outputs_->keep(output);
}

void SupervisionLink::temp_dir_created(const std::string& path) {
  send(encode_record(TempDirRecord{path, true}));
}

void SupervisionLink::temp_dir_forgotten(const std::string& path) {
  send(encode_record(TempDirRecord{path, false}));
}

void SupervisionLink::group_started(pid_t group) {
  send(encode_record(GroupRecord{static_cast<std::uint64_t>(group), true}));
}

void SupervisionLink::group_forgotten(pid_t group) {
  send(encode_record(GroupRecord{static_cast<std::uint64_t>(group), false}));
}

void SupervisionLink::test_output(std::string_view test_name, std::string_view bytes) {
  send(encode_record(test_name, bytes));
}

void SupervisionLink::test_called_exit(std::string_view test_name, int status) {
  send(encode_record(TestCalledExitRecord{std::string(test_name), status}));
}

void SupervisionLink::ending(int status) {
  if (!in_owning_process())
    return;
  board_.end_status.store(status, std::memory_order_relaxed);
  board_.ended.store(1, std::memory_order_release);
}

}  // namespace testrun
