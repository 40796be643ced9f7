#include "runner/authoring/dies_child.hpp"

namespace testrun::detail {

// Not built for Windows yet: a check that needs it fails, saying so, instead of passing.
DiesChildEnd run_dies_child(std::string_view, std::size_t) {
  return {DiesChildEnd::Kind::Unavailable, "CHECK_DIES runs on POSIX systems only", {}};
}

bool open_dies_channel(int, int) {
  return false;
}

int enter_dies_statement(int) {
  return 0;
}

bool leave_dies_statement(int) {
  return true;
}

bool write_dies_note(int, std::string_view) {
  return false;
}

}  // namespace testrun::detail
