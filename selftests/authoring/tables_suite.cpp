// The macro suite, part three: tables, a benchmark and a fixture in the short spelling.
#include <array>
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

struct Case {
  const char* name;
  const char* text;
  int value;
};

// The third row cannot pass its check: std::stoi turns "3" into 3, while the value is 4.
const Case NAMED[] = {{"one", "1", 1}, {"two", "2", 2}, {"wrong", "3", 4}};
const std::array<int, 10> NUMBERS{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<Case> NO_ROWS;

struct Numbers {
  std::array<int, 3> values{1, 2, 3};
};

}  // namespace

TEST_EACH("table::named", NAMED, row) {
  CHECK(std::stoi(row.text) == row.value);
}

// The table has no rows, so no row's CHECK can supply a failure.
TEST_EACH("table::empty", NO_ROWS, row, testrun::should_fail()) {
  CHECK(row.value == 0);
}

// 0 and 1 equal their squares, so > would fail.
TEST_EACH("table::indexed", NUMBERS, number) {
  CHECK(number * number >= number);
}

BENCH("bench::sum", b) {
  b.iter([] {
    // volatile keeps the ten additions from being folded into the constant 45.
    volatile int sum = 0;
    for (int i = 0; i < 10; ++i)
      sum = sum + i;
  });
}

TEST_F(Numbers, "fixture::members_in_scope") {
  CHECK(values[0] + values[1] == values[2]);
}
