#include "runner/supervision/supervision_link.hpp"

#include <chrono>
#include <thread>

#include "runner/core/console_write.hpp"
#include "runner/core/owning_process.hpp"
#include "runner/supervision/supervisor_wake.hpp"
#include "runner/supervision/wire_records.hpp"

namespace testrun {

void SupervisionLink::send(std::string_view frame) {
  // A child that a test forked shares the pipe but is not the test process: what it would
  // say is not the run's, and the lock may have been held by a thread when it was forked.
  if (!in_owning_process())
    return;
  const std::lock_guard lock(lock_);
  RecordRing& ring = board_.ring;
  if (ring_usable_ && ring.closed.load(std::memory_order_acquire) == 0) {
    RingPut put = ring_put(ring, ring_at_, frame, false);
    if (put == RingPut::Put) {
      wake_reader();
      return;
    }
    // Larger than the ring takes, or the supervisor is behind: the record goes by the
    // pipe, a marker in its place. A marker waits for room, as a write to a full pipe
    // would.
    const std::string_view marker = bare_frame(WireKind::InPipe);
    if (put == RingPut::Full)
      put = ring_put(ring, ring_at_, marker, true);
    while (put == RingPut::Full && ring.closed.load(std::memory_order_acquire) == 0) {
      continue_supervisor(supervisor_);
      wake_reader();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      put = ring_put(ring, ring_at_, marker, true);
    }
    if (put == RingPut::Forged)
      ring_usable_ = false;  // a test wrote the supervisor's count: the pipe from here on
    wake_reader();
  }
  write_to_pipe(frame);
}

void SupervisionLink::wake_reader() {
  RecordRing& ring = board_.ring;
  if (ring.reader_asleep.load(std::memory_order_seq_cst) != 0 &&
      ring.reader_asleep.exchange(0, std::memory_order_seq_cst) != 0) {
    write_to_pipe(bare_frame(WireKind::Wake));
    return;
  }
  const std::optional<std::uint64_t> held = ring_held(ring, ring_at_);
  if (held && *held > RecordRing::BYTES / 2 &&
      ring.reader_called.load(std::memory_order_relaxed) == 0 &&
      ring.reader_called.exchange(1, std::memory_order_acq_rel) == 0)
    write_to_pipe(bare_frame(WireKind::Wake));
}

void SupervisionLink::write_to_pipe(std::string_view frame) {
  // A full pipe waits for the supervisor to read it.
  continue_supervisor(supervisor_);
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

void SupervisionLink::resources_coming() {
  if (resources_coming_ != nullptr)
    resources_coming_();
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

void SupervisionLink::test_called_exit(std::string_view test_name,
                                       std::optional<std::size_t> run_index, int status) {
  send(encode_record(TestCalledExitRecord{std::string(test_name), status, run_index}));
}

void SupervisionLink::failure_decided(const CompletedTest& result) {
  if (!in_owning_process())
    return;
  // Told as a failure's report event would tell it (wire_records.hpp); a failure to tell
  // it early leaves it to its report event.
  try {
    const bool with_output = !result.captured_output.empty();
    const std::optional<OutputPlace> place =
        with_output && result.captured_output.size() >= SHARED_OUTPUT_MIN
            ? keep_output(result.captured_output)
            : std::nullopt;
    std::string frame = encode_decided(result, with_output, place);
    {
      const std::lock_guard lock(decided_lock_);
      decided_[result.run_index] = place;
    }
    send(frame);
  } catch (...) {
    const std::lock_guard lock(decided_lock_);
    decided_.erase(result.run_index);
  }
}

std::optional<std::optional<OutputPlace>> SupervisionLink::take_decided(std::size_t run_index) {
  const std::lock_guard lock(decided_lock_);
  const auto found = decided_.find(run_index);
  if (found == decided_.end())
    return std::nullopt;
  std::optional<OutputPlace> place = found->second;
  decided_.erase(found);
  return place;
}

void SupervisionLink::ending(int status) {
  if (!in_owning_process())
    return;
  board_.end_status.store(status, std::memory_order_relaxed);
  board_.ended.store(1, std::memory_order_release);
}

}  // namespace testrun
