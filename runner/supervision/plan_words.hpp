#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/execution/run_plan.hpp"

namespace testrun {

// A run's plan as plain numbers, for a test process started as a program of its own
// (Windows), which registers the same tests in the same order but shares no memory with
// its supervisor: each planned test goes as its run index and its position in the
// registry.
std::vector<std::uint64_t> plan_words(const RunPlan& plan,
                                      const std::vector<TestDescriptor>& registered);
// The plan the words describe, pointing into `registered`; none when the words do not
// describe a plan of these tests (a position past the registry, a run index past the
// selection, counts that do not add up).
std::optional<RunPlan> plan_from_words(std::span<const std::uint64_t> words,
                                       const std::vector<TestDescriptor>& registered);

}  // namespace testrun
