#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "runner/execution/process_end.hpp"
#include "runner/supervision/shared_outputs.hpp"
#include "runner/supervision/supervision_board.hpp"

namespace testrun {

// The test process's end of the link to its supervising process: the record ring on the
// shared board (record_ring.hpp) and the pipe beside it. Every message is one whole frame,
// sent before the step it announces takes effect, so that the supervisor never believes
// less was done than was. A supervisor that is gone leaves the run going on
// unsupervised: errors of the pipe are ignored. What decides how the run
// ended goes to the shared board instead, which no test can close or forge by writing to
// a descriptor.
//
// Smaller outputs than SHARED_OUTPUT_MIN travel in the message: a write to the shared
// file would cost more.
constexpr std::size_t SHARED_OUTPUT_MIN = 4096;

class SupervisionLink final : public ProcessEndObserver {
 public:
  // `outputs` may be null: outputs then travel in the messages. `supervisor` is the
  // supervising process, continued whenever this process waits for it
  // (supervisor_wake.hpp); 0 for none. `before_resources`, if any, is called before the
  // process first makes something that must be released when it is cut off (its
  // supervisor's death watch starts then).
  SupervisionLink(int fd, SupervisionBoard& board, SharedOutputs* outputs, pid_t supervisor,
                  void (*before_resources)() = nullptr)
      : fd_(fd),
        board_(board),
        outputs_(outputs),
        supervisor_(supervisor),
        resources_coming_(before_resources) {}

  // One whole frame (wire_records.hpp encodes them).
  void send(std::string_view frame);
  SupervisionBoard& board() { return board_; }
  // Logs a test's start on the board; false when it must go by message instead.
  bool log_start(std::uint64_t event, std::size_t run_index);
  // Puts a captured output where the supervisor can read it (SharedOutputs::keep);
  // empty when it must travel in the message instead.
  std::optional<OutputPlace> keep_output(const PageBuffer& output);
  // An ending of the runner's own is coming: why, as standard error shows it.
  void ending_reason(std::string_view reason) { board_.set_reason(reason); }

  void resources_coming() override;
  void temp_dir_created(const std::string& path) override;
  void temp_dir_forgotten(const std::string& path) override;
  void group_started(pid_t group) override;
  void group_forgotten(pid_t group) override;
  void test_output(std::string_view test_name, std::string_view bytes) override;
  void test_called_exit(std::string_view test_name, std::optional<std::size_t> run_index,
                        int status) override;
  void failure_decided(const CompletedTest& result) override;
  // Whether the result of `run_index` was told as decided, and where its output went; its
  // report event then names it only. Forgotten once asked.
  std::optional<std::optional<OutputPlace>> take_decided(std::size_t run_index);
  void ending(int status) override;

 private:
  // Writes the link's wake-up frame when the supervisor sleeps on the pipe.
  void wake_reader();
  void write_to_pipe(std::string_view frame);

  std::mutex lock_;  // messages come from the runner's thread and from tests' threads
  int fd_;
  SupervisionBoard& board_;
  SharedOutputs* outputs_;
  pid_t supervisor_;
  void (*resources_coming_)();
  // Bytes put in the ring, counted here: the board's count lies in memory a test can write.
  std::uint64_t ring_at_ = 0;
  bool ring_usable_ = true;
  std::mutex decided_lock_;
  // Results told as decided and not yet reported, by run index.
  std::unordered_map<std::size_t, std::optional<OutputPlace>> decided_;
};

}  // namespace testrun
