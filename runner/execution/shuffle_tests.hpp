#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/core/test_descriptor.hpp"

namespace testrun {

// What the shuffle reads of one test.
struct ShuffleKey {
  std::string_view name;
  bool pad_name = false;
};

// The hash of the tests' names and padding flags in their current order. It seeds every
// step of the shuffle, so a different selection gives an unrelated order.
std::uint64_t name_digest(std::span<const ShuffleKey> keys);

// The shuffled order of `keys` for `seed`: position k of the result holds the index of
// the key that moves to position k. The same seed and keys give the same order everywhere.
std::vector<std::size_t> shuffle_order(std::uint64_t seed, std::span<const ShuffleKey> keys);

// Reorders any list whose elements carry a descriptor, e.g. tests paired with their
// run index; `descriptor_of(element)` returns a reference to the element's descriptor.
template <typename T, typename DescriptorOf>
void shuffle_tests(std::uint64_t seed, std::vector<T>& items, DescriptorOf descriptor_of) {
  std::vector<ShuffleKey> keys;
  keys.reserve(items.size());
  for (const T& item : items) {
    const TestDescriptor& test = descriptor_of(item);
    keys.push_back({test.name, test.pad_name});
  }
  const std::vector<std::size_t> order = shuffle_order(seed, keys);
  keys.clear();  // the views point into `items`, which is about to move
  std::vector<T> shuffled;
  shuffled.reserve(items.size());
  for (std::size_t from : order) {
    shuffled.push_back(std::move(items[from]));
  }
  items = std::move(shuffled);
}

void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests);
// Tests with their run index, which travels with the test.
void shuffle_tests(std::uint64_t seed, std::vector<std::pair<std::size_t, TestDescriptor>>& tests);

}  // namespace testrun
