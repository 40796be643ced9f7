// One test whose body holds a loop of BENCH_SECTIONS_N sections (default 10,000), so that
// it runs once per section and each run meets them all. BENCH_SECTIONS_FLOOR=1 runs the
// same loops with no frame around them: what the body costs by itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/testrun.hpp"

namespace {

int count() {
  const char* text = std::getenv("BENCH_SECTIONS_N");
  return text != nullptr ? std::atoi(text) : 10000;
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> made = [] {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i)
      out.push_back("case " + std::to_string(i));
    return out;
  }();
  return made;
}

volatile int g_sink = 0;

}  // namespace

TEST("sections::loop") {
  const std::vector<std::string>& all = names();
  for (const std::string& name : all) {
    SECTION(name) {
      g_sink = g_sink + 1;
    }
  }
}

int main(int argc, char** argv) {
  if (std::getenv("BENCH_SECTIONS_FLOOR") != nullptr) {
    // The body's own work: N runs, each walking the N names and running one of them.
    const std::vector<std::string>& all = names();
    for (std::size_t pass = 0; pass < all.size(); ++pass) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (i == pass && !all[i].empty())
          g_sink = g_sink + 1;
      }
    }
    return g_sink == static_cast<int>(all.size()) ? 0 : 1;
  }
  return testrun::run_suite(argc, argv, testrun::registered_tests());
}
