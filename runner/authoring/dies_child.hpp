#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testrun::detail {

// How the child process of a CHECK_DIES ended, as the child's marker file and its status
// tell it.
struct DiesChildEnd {
  enum class Kind { Died, Returned, ExitedZero, NotReached, Unavailable };
  Kind kind = Kind::Unavailable;
  // Returned: what the statement did instead ("but it returned"); NotReached: how the
  // child ended; Unavailable: why none ran.
  std::string detail;
};

// Starts the suite's own program for the test `test_name` alone, telling it to execute
// its statement number `ordinal`, waits for it and says how it ended. Safe in a process
// with many threads: the child is a new program, started without running code of this
// one in between.
DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal);

// The child's side: the line it writes into the marker file before the statement; after
// it, when the process goes on, what the statement did instead.
inline constexpr std::string_view DIES_REACHED = "reached\n";
void append_to_marker(const std::string& path, std::string_view text);

}  // namespace testrun::detail
