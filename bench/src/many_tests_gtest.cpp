// The same generated registry as many_tests_suite, registered in GoogleTest for reference.
#include <gtest/gtest.h>

#include <string>

#include "spin.hpp"

namespace {

class SpinTest : public testing::Test {
 public:
  explicit SpinTest(std::uint64_t iterations) : iterations_(iterations) {}
  void TestBody() override { bench::spin(iterations_); }

 private:
  std::uint64_t iterations_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::uint64_t count = bench::test_count();
  const std::uint64_t iterations = bench::spin_iterations();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string suite = "group_" + std::to_string(i / 100);
    const std::string name = "test_" + std::to_string(i);
    testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [iterations]() -> testing::Test* { return new SpinTest(iterations); });
  }
  return RUN_ALL_TESTS();
}
