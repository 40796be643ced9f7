#pragma once

#include <cstddef>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

inline constexpr std::size_t DEFAULT_STACK_SIZE = 2 * 1024 * 1024;
// The smallest worker stack: what the frame itself needs on a worker to report an abort
// with a full backtrace, with room for sanitizer builds. A smaller setting is raised to it.
inline constexpr std::size_t MIN_WORKER_STACK_SIZE = 64 * 1024;
// The guard area below every thread stack the frame sizes. Larger than a page, so that a
// function with a large frame that runs off its stack faults in the guard rather than
// writing into whatever lies below.
inline constexpr std::size_t STACK_GUARD_SIZE = 64 * 1024;

// The worker stack size the settings ask for: the minimum-stack setting as decimal bytes
// with an optional leading "+", or 2 MiB when it is absent or does not parse; never less
// than MIN_WORKER_STACK_SIZE.
std::size_t stack_size_from(const SettingsSnapshot& settings);

// The worker stack size of the process, from process_settings().
std::size_t worker_stack_size();

// Makes the worker stack size (and STACK_GUARD_SIZE) the default for every thread the
// process starts afterwards without an explicit size (threads that tests start included).
void apply_default_stack_size();

}  // namespace testrun
