// The same generated registry as many_tests_suite, registered in GoogleTest for reference.
#include <gtest/gtest.h>

#include <string>

#include "spin.hpp"

namespace {

// Registers a number of tests chosen at run time and runs them. main reads the settings once, and
// each factory it registers makes a SpinTest with its own copy of them. With a nonzero line count
// the test prints and fails, and since FAIL returns from TestBody, it never spins.
class SpinTest : public testing::Test {
 public:
  SpinTest(std::uint64_t iterations, std::uint64_t lines)
      : iterations_(iterations), lines_(lines) {}
  void TestBody() override {
    if (lines_ != 0) {
      bench::print_lines(lines_);
      FAIL() << "failed on purpose";
    }
    bench::spin(iterations_);
  }

 private:
  std::uint64_t iterations_;
  std::uint64_t lines_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::uint64_t count = bench::test_count();
  const std::uint64_t iterations = bench::spin_iterations();
  const std::uint64_t lines = bench::fail_lines();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Integer division puts 100 tests in a suite: number 250 becomes group_2.test_250.
    const std::string suite = "group_" + std::to_string(i / 100);
    const std::string name = "test_" + std::to_string(i);
    testing::RegisterTest(
        suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
        [iterations, lines]() -> testing::Test* { return new SpinTest(iterations, lines); });
  }
  return RUN_ALL_TESTS();
}
