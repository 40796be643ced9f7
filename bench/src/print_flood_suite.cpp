// One test that prints BENCH_PRINT_MIB mebibytes (default 64) through std::cout in 4 KiB
// pieces, captured by the runner; measured for the process's peak memory.
#include <iostream>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "spin.hpp"

int main(int argc, char** argv) {
  const std::uint64_t mib = bench::env_number("BENCH_PRINT_MIB", 64);
  testrun::TestDescriptor d;
  d.name = "prints_a_lot";
  d.source_path = "bench/src/print_flood_suite.cpp";
  d.kind = testrun::TestKind::Unit;
  d.body = [mib]() -> testrun::TestResult {
    const std::string piece(4096, 'x');
    for (std::uint64_t done = 0; done < (mib << 20); done += piece.size())
      std::cout << piece;
    return std::nullopt;
  };
  return testrun::run_suite(argc, argv, std::vector<testrun::TestDescriptor>{d});
}
