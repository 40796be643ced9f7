#include "tests/exit_status.hpp"

namespace testrun {

ExitStatus ExitStatus::from_exit_code(std::uint32_t code) {
  // Kept in the int the type holds; render and success read it back as the same 32 bits.
  return exited(static_cast<int>(code));
}

std::string ExitStatus::render() const {
  return "ExitStatus(ExitStatus(" + std::to_string(static_cast<std::uint32_t>(value_)) + "))";
}

}  // namespace testrun
