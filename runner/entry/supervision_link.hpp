#pragma once

#include <mutex>

#include "runner/core/wire_message.hpp"
#include "runner/execution/process_end.hpp"

namespace testrun {

// The test process's end of the pipe to its supervising process. Every message is one
// write of one whole frame, sent before the step it announces takes effect, so that the
// supervisor never believes less was done than was. A supervisor that is gone leaves the
// run going on unsupervised: errors of the pipe are ignored.
class SupervisionLink final : public ProcessEndObserver {
 public:
  explicit SupervisionLink(int fd) : fd_(fd) {}

  void send(WireWriter& message);

  void temp_dir_created(const std::string& path) override;
  void temp_dir_forgotten(const std::string& path) override;
  void group_started(pid_t group) override;
  void group_forgotten(pid_t group) override;
  void test_output(std::string_view test_name, std::string_view bytes) override;
  void test_called_exit(std::string_view test_name, int status) override;
  void ending(int status) override;

 private:
  std::mutex lock_;  // messages come from the runner's thread and from tests' threads
  int fd_;
};

}  // namespace testrun
