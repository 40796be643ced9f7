#pragma once

#include <cstddef>

#include "runner/core/settings_snapshot.hpp"

namespace testrun {

inline constexpr std::size_t DEFAULT_STACK_SIZE = 2 * 1024 * 1024;

// The worker stack size the settings ask for: the minimum-stack setting as decimal bytes
// with an optional leading "+", or 2 MiB when it is absent or does not parse.
std::size_t stack_size_from(const SettingsSnapshot& settings);

// The worker stack size of the process, from process_settings().
std::size_t worker_stack_size();

// Makes the worker stack size the default for every thread the process starts afterwards
// without an explicit size (threads that tests start included).
void apply_default_stack_size();

}  // namespace testrun
