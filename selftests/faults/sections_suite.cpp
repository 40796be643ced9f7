// A suite whose sections a hostile user writes: names that change from pass to pass (a
// counter in the name), quietly and in a failing section, and ten thousand sections in a
// loop. The test after them shows that the run goes on.
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

int g_counter = 0;
int g_failing = 0;
int g_set_ups = 0;
std::vector<int> g_runs(10000);

// Made once, so that the passes cost the frame's time rather than the names'.
const std::vector<std::string>& case_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (int i = 0; i < 10000; ++i)
      made.push_back("case " + std::to_string(i));
    return made;
  }();
  return names;
}

}  // namespace

TEST("sections::loop_of_ten_thousand") {
  const int pass = ++g_set_ups;
  const std::vector<std::string>& names = case_names();
  for (int i = 0; i < 10000; ++i) {
    SECTION(names[static_cast<std::size_t>(i)]) {
      // Leaf i runs in pass i + 1, once.
      ++g_runs[static_cast<std::size_t>(i)];
      REQUIRE(pass == i + 1);
    }
  }
  SECTION("after the loop") {
    CHECK(pass == 10001);
    CHECK(g_runs == std::vector<int>(10000, 1));
  }
}

// Every pass meets two sections never seen before: without a bound it never ends.
TEST("sections::renamed_by_a_counter") {
  SECTION("step " + std::to_string(g_counter++)) {}
  SECTION("step " + std::to_string(g_counter++)) {}
}

// A failing section under a new name each pass: each pass ends by an abort, which asks
// for one more.
TEST("sections::renamed_and_failing") {
  SECTION("try " + std::to_string(g_failing++)) {
    REQUIRE(g_failing < 0);
  }
}

TEST("sections::z_later_test_runs") {
  CHECK(g_counter == 200000);
  CHECK(g_failing == 100000);
}
