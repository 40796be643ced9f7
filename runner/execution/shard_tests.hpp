#pragma once

#include <vector>

#include "runner/core/test_descriptor.hpp"
#include "runner/options/test_shard.hpp"

namespace testrun {

// Keeps, in order, the tests whose position in `selected` (from 0) leaves shard.index
// modulo shard.total. Over the shards 0 to total - 1 of the same selection, every test is
// kept exactly once.
void keep_shard(const TestShard& shard, std::vector<TestDescriptor>& selected);
void keep_shard(const TestShard& shard, std::vector<std::size_t>& selected);

}  // namespace testrun
