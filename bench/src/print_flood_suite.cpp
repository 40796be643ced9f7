// One test that prints BENCH_PRINT_MIB mebibytes (default 64) in 4 KiB pieces, captured by
// the runner: through std::cout, or through printf when BENCH_PRINT_WAY is "printf".
// Measured for the process's peak memory and for capture throughput.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "runner/entry/run_suite.hpp"
#include "spin.hpp"

int main(int argc, char** argv) {
  const std::uint64_t mib = bench::env_number("BENCH_PRINT_MIB", 64);
  const char* way = std::getenv("BENCH_PRINT_WAY");
  const bool use_printf = way != nullptr && std::strcmp(way, "printf") == 0;
  testrun::TestDescriptor d;
  d.name = "prints_a_lot";
  d.source_path = "bench/src/print_flood_suite.cpp";
  d.kind = testrun::TestKind::Unit;
  d.body = [mib, use_printf]() -> testrun::TestResult {
    const std::string piece(4096, 'x');
    for (std::uint64_t done = 0; done < (mib << 20); done += piece.size()) {
      if (use_printf) {
        std::printf("%s", piece.c_str());
      } else {
        std::cout << piece;
      }
    }
    return std::nullopt;
  };
  return testrun::run_suite(argc, argv, std::vector<testrun::TestDescriptor>{d});
}
