#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// Lines that the pretty and the terse writer write alike.

// "{name}: {kind word}\n"
std::string discovered_line(std::string_view name, std::string_view kind_word);

// "\nrunning {count} test(s)[ (shuffle seed: {seed})]\n"
std::string running_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);

// "test {name} has been running for over 60 seconds\n"
std::string long_running_line(std::string_view name);

}  // namespace testrun
