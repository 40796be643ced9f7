// BENCH_FAIL_TESTS tests (default 1,000), each printing BENCH_FAIL_KIB kibibytes
// (default 1,024) in 4 KiB pieces and then failing, so that the run keeps every output
// for its failures section. Measured supervised and not, for wall time and the peak
// memory of both processes together.
#include <cstdio>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "spin.hpp"

int main(int argc, char** argv) {
  const std::uint64_t tests = bench::env_number("BENCH_FAIL_TESTS", 1000);
  const std::uint64_t kib = bench::env_number("BENCH_FAIL_KIB", 1024);
  std::vector<testrun::TestDescriptor> registry;
  for (std::uint64_t i = 0; i < tests; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "fails_%05llu", static_cast<unsigned long long>(i));
    testrun::TestDescriptor d;
    d.name = name;
    d.source_path = "bench/src/fail_flood_suite.cpp";
    d.kind = testrun::TestKind::Unit;
    d.body = [kib]() -> testrun::TestResult {
      const std::string piece(4095, 'x');
      for (std::uint64_t done = 0; done < kib; done += 4)
        std::printf("%s\n", piece.c_str());
      return std::string("failed on purpose");
    };
    registry.push_back(std::move(d));
  }
  return testrun::run_suite(argc, argv, registry);
}
