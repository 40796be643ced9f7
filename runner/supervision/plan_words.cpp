/*
 * Turns a RunPlan into a flat list of 64-bit words and back, as a fixed header followed by one
 * pair per planned test, benchmarks after tests. Writer and reader agree only through this word
 * order, so a change to one needs the same change in the other.
 */
#include "runner/supervision/plan_words.hpp"

namespace testrun {
namespace {

// has seed, seed, selected, registered, runs, tests, benchmarks; then two words a test.
constexpr std::size_t HEADER_WORDS = 7;

}  // namespace

std::vector<std::uint64_t> plan_words(const RunPlan& plan,
                                      const std::vector<TestDescriptor>& registered) {
  std::vector<std::uint64_t> words{
      plan.seed.has_value(), plan.seed.value_or(0), plan.selected, plan.registered, plan.runs,
      plan.tests.size(),     plan.benchmarks.size()};
  for (const auto* list : {&plan.tests, &plan.benchmarks}) {
    for (const PlannedTest& planned : *list) {
      words.push_back(planned.run_index);
      // The subtraction gives a position only while planned.test points into this very vector, not
      // at a copy of the descriptor.
      words.push_back(static_cast<std::uint64_t>(planned.test - registered.data()));
    }
  }
  return words;
}

std::optional<RunPlan> plan_from_words(std::span<const std::uint64_t> words,
                                       const std::vector<TestDescriptor>& registered) {
  if (words.size() < HEADER_WORDS || words[0] > 1)
    return std::nullopt;
  RunPlan plan;
  // The flag keeps a seed of 0 apart from no seed, since both are written with 0 in the second
  // word.
  if (words[0] == 1)
    plan.seed = words[1];
  plan.selected = static_cast<std::size_t>(words[2]);
  plan.registered = static_cast<std::size_t>(words[3]);
  const std::uint64_t runs = words[4];
  const std::uint64_t tests = words[5];
  const std::uint64_t benchmarks = words[6];
  plan.runs = static_cast<std::size_t>(runs);
  // Comparing tests with runs first keeps runs - tests from wrapping below zero. With 5 runs and 3
  // tests, at most 2 benchmarks pass, and those 5 entries need 7 + 2 * 5 = 17 words.
  if (plan.registered != registered.size() || plan.selected > plan.registered ||
      runs < plan.selected || tests > runs || benchmarks > runs - tests ||
      words.size() != HEADER_WORDS + 2 * (tests + benchmarks))
    return std::nullopt;
  for (std::uint64_t i = 0; i < tests + benchmarks; ++i) {
    const std::uint64_t run_index = words[HEADER_WORDS + 2 * i];
    const std::uint64_t position = words[HEADER_WORDS + 2 * i + 1];
    if (run_index >= runs || position >= registered.size())
      return std::nullopt;
    // The plan borrows this address, so the registry must outlive it and not reallocate.
    PlannedTest planned{static_cast<std::size_t>(run_index), &registered[position]};
    (i < tests ? plan.tests : plan.benchmarks).push_back(planned);
  }
  return plan;
}

}  // namespace testrun
