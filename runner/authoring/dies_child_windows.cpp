#include "runner/authoring/dies_child.hpp"

namespace testrun::detail {

// Not built for Windows yet: a check that needs it fails, saying so, instead of passing.
DiesChildEnd run_dies_child(std::string_view, std::size_t) {
  return {DiesChildEnd::Kind::Unavailable, "CHECK_DIES runs on POSIX systems only"};
}

void append_to_marker(const std::string&, std::string_view) {}

}  // namespace testrun::detail
