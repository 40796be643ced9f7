// The same generated registry as many_tests_suite, registered in doctest for reference.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "spin.hpp"

namespace {

std::uint64_t g_iterations = 0;
std::uint64_t g_lines = 0;

void body() {
  if (g_lines != 0) {
    bench::print_lines(g_lines);
    FAIL("failed on purpose");
  }
  bench::spin(g_iterations);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = bench::test_count();
  g_iterations = bench::spin_iterations();
  g_lines = bench::fail_lines();
  // doctest keeps the name pointers; the names live as long as the run.
  static std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    names.push_back("group_" + std::to_string(i / 100) + "::test_" + std::to_string(i));
    doctest::detail::regTest(
        doctest::detail::TestCase(body, __FILE__, __LINE__,
                                  doctest_detail_test_suite_ns::getCurrentTestSuite()) *
        names.back().c_str());
  }
  doctest::Context context(argc, argv);
  return context.run();
}
