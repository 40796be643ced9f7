/*
 * Cuts a selection down to one shard in place, moving the kept elements to the front.
 */
#include "runner/execution/shard_tests.hpp"

#include <cstddef>
#include <utility>

namespace testrun {

namespace {

template <typename T>
void keep_shard_of(const TestShard& shard, std::vector<T>& selected) {
  std::size_t kept = 0;
  // For index 1 of 3 and 8 tests, positions 1, 4 and 7 move to 0, 1 and 2.
  for (std::size_t position = shard.index; position < selected.size(); position += shard.total) {
    // Skips moving an element onto itself, as at position 0 of shard 0.
    if (kept != position) {
      selected[kept] = std::move(selected[position]);
    }
    ++kept;
  }
  selected.resize(kept);
}

}  // namespace

void keep_shard(const TestShard& shard, std::vector<TestDescriptor>& selected) {
  keep_shard_of(shard, selected);
}

void keep_shard(const TestShard& shard, std::vector<std::size_t>& selected) {
  keep_shard_of(shard, selected);
}

}  // namespace testrun
