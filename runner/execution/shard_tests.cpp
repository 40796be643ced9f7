#include "runner/execution/shard_tests.hpp"

#include <cstddef>
#include <utility>

namespace testrun {

void keep_shard(const TestShard& shard, std::vector<TestDescriptor>& selected) {
  std::size_t kept = 0;
  for (std::size_t position = shard.index; position < selected.size(); position += shard.total) {
    if (kept != position) {
      selected[kept] = std::move(selected[position]);
    }
    ++kept;
  }
  selected.resize(kept);
}

}  // namespace testrun
