#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testrun {

// How a child process ended: with an exit code, or by a signal (which counts as failure).
class ExitStatus {
 public:
  static ExitStatus exited(int code) { return ExitStatus(code, false, false); }
  static ExitStatus killed(int signal, bool core_dumped = false) {
    return ExitStatus(signal, true, core_dumped);
  }
  // From a waitpid() status word (POSIX).
  static ExitStatus from_wait_status(int wait_status);
  // From a process's exit code, an unsigned 32-bit number (Windows, which has no signals).
  static ExitStatus from_exit_code(std::uint32_t code);

  bool success() const { return !signalled_ && value_ == 0; }
  std::optional<int> code() const { return signalled_ ? std::nullopt : std::optional(value_); }
  std::optional<int> signal() const { return signalled_ ? std::optional(value_) : std::nullopt; }

  // "ExitStatus(ExitStatus(N))" for an exit code (on Windows N is unsigned, as
  // 3221225477 for an access violation); "ExitStatus(signal N: SIGNAME)" for a signal,
  // with " (core dumped)" when the system wrote a core.
  std::string render() const;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;

 private:
  ExitStatus(int value, bool signalled, bool core_dumped)
      : value_(value), signalled_(signalled), core_dumped_(core_dumped) {}
  int value_;
  bool signalled_;
  bool core_dumped_;
};

}  // namespace testrun
