#pragma once

#include <cstddef>
#include <string_view>

namespace testrun {

inline constexpr std::string_view MIN_STACK_SETTING = "TESTRUN_MIN_STACK";
inline constexpr std::size_t DEFAULT_STACK_SIZE = 2 * 1024 * 1024;

// The worker stack size: the setting as decimal bytes with an optional leading "+", or
// 2 MiB when it is absent or does not parse. Read once per process.
std::size_t worker_stack_size();

// Makes the worker stack size the default for every thread the process starts afterwards
// without an explicit size (threads that tests start included).
void apply_default_stack_size();

}  // namespace testrun
