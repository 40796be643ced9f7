#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testrun::detail {

// How the child process of a CHECK_DIES ended, as its notes and its status tell it.
struct DiesChildEnd {
  enum class Kind { Died, Returned, ExitedZero, NotReached, EndedByRun, Unavailable };
  Kind kind = Kind::Unavailable;
  // Died, NotReached: how the child ended ("it was ended by SIGABRT"); Returned: what the
  // statement did instead ("but it returned"); Unavailable: why none ran.
  std::string detail;
  // The last DIES_STDERR_KEPT bytes the statement wrote to its standard error.
  std::string standard_error;
};

// What the parent keeps of the statement's standard error: its end, where the last words
// before a death stand.
inline constexpr std::size_t DIES_STDERR_KEPT = std::size_t{4} << 20;

// Starts the suite's own program for the test `test_name` alone, telling it to execute
// its statement number `ordinal`, waits for it and says how it ended. Safe in a process
// with many threads: the child is a new program, started without running code of this
// one in between. The child's notes come back through a pipe that only this call and
// that child hold, its standard error through another.
DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal);

// The child's side. `open_dies_channel` takes over the two descriptors the parent handed
// down (the notes' pipe and the statement's standard error) and says whether they are
// pipes; `enter_dies_statement` points standard error at the parent's pipe just before
// the statement runs; `leave_dies_statement` blocks every signal of the calling thread,
// so that a statement that returned cannot stop its note by a signal it set up, and says
// whether this is the process that entered the statement (not a copy the statement forked).
// `write_dies_note` allocates nothing (a limit the statement set cannot stop it, and a
// pipe raises no SIGXFSZ) and says whether the note went out whole.
inline constexpr std::string_view DIES_REACHED = "reached\n";
// How every note of what the statement did instead begins ("but it returned").
inline constexpr std::string_view DIES_INSTEAD = "but it ";
bool open_dies_channel(int notes_fd, int stderr_fd);
void enter_dies_statement();
bool leave_dies_statement();
bool write_dies_note(std::string_view text);

}  // namespace testrun::detail
