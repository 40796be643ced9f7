#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runner/authoring/dies_verdict.hpp"
#include "runner/core/settings_snapshot.hpp"

namespace testrun::detail {

// Settings of the parent's run that must not reach the child: it writes no report files,
// takes no shard, no order and no trap of its own, and leaves a test launcher's files,
// filter and timeout to the parent; its supervision and capture are set on its command
// line and below.
inline constexpr std::string_view DIES_CHILD_DROPPED_SETTINGS[] = {JUNIT_FILE_SETTING,
                                                                   JSON_FILE_SETTING,
                                                                   TOTAL_SHARDS_SETTING,
                                                                   SHARD_INDEX_SETTING,
                                                                   GENERIC_TOTAL_SHARDS_SETTING,
                                                                   GENERIC_SHARD_INDEX_SETTING,
                                                                   SHARD_STATUS_FILE_SETTING,
                                                                   SHUFFLE_SETTING,
                                                                   KILL_AFTER_SETTING,
                                                                   BREAK_ON_FAILURE_SETTING,
                                                                   NO_SUPERVISION_SETTING,
                                                                   DIES_STATEMENT_SETTING,
                                                                   NOCAPTURE_SETTING,
                                                                   THREADS_SETTING,
                                                                   XML_OUTPUT_FILE_SETTING,
                                                                   TEST_ONLY_SETTING,
                                                                   PREMATURE_EXIT_FILE_SETTING,
                                                                   UNDECLARED_OUTPUTS_SETTING,
                                                                   WARNINGS_FILE_SETTING,
                                                                   TEST_TIMEOUT_SETTING};

// What the parent keeps of the statement's standard error: its end, where the last words
// before a death stand.
inline constexpr std::size_t DIES_STDERR_KEPT = std::size_t{4} << 20;

// Starts the suite's own program for the test `test_name` alone, telling it to execute
// its statement number `ordinal`, waits for it and says how it ended. Safe in a process
// with many threads: the child is a new program, started without running code of this
// one in between. The child's notes come back through a pipe that only this call and
// that child hold, its standard error through another.
// `with_stderr`: the check needs the statement's standard error (a system that cannot
// take it says so instead of running the child).
DiesChildEnd run_dies_child(std::string_view test_name, std::size_t ordinal, bool with_stderr);

// The child's side, given the two descriptors (handles on Windows) the parent handed down
// (the notes' pipe and the statement's standard error). `open_dies_channel` says whether they are
// pipes and keeps them from what the test starts; `enter_dies_statement` points standard error at
// the parent's pipe just before the statement runs and returns what
// `leave_dies_statement` needs; that blocks every signal of the calling thread, so that a
// statement that returned cannot stop its note by a signal it set up, and says whether
// this is the process that entered the statement (not a copy the statement forked).
// `write_dies_note` allocates nothing (a limit the statement set cannot stop it, and a
// pipe raises no SIGXFSZ) and says whether the note went out whole; the notes are those of
// dies_verdict.hpp.
bool open_dies_channel(std::uintptr_t notes, std::uintptr_t standard_error);
int enter_dies_statement(std::uintptr_t standard_error);
bool leave_dies_statement(int entered);
bool write_dies_note(std::uintptr_t notes, std::string_view text);

}  // namespace testrun::detail
