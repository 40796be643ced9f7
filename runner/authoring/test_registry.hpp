#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/authoring/test_option.hpp"
#include "runner/core/test_descriptor.hpp"

namespace testrun {

// Every test the registration macros registered, from every translation unit, sorted by
// name in byte order. The first call checks the names: a name registered twice ends the
// process with status 101 and one line on standard error naming both places.
const std::vector<TestDescriptor>& registered_tests();

namespace detail {

// Where a registration macro stands: the test's name, the file as the build names it
// and the line and column of the macro.
struct RegistrationSite {
  std::string name;
  const char* file;
  std::size_t line;
  std::size_t column;
};

// Adds a test whose body runs `body` (see run_registered_body) or a benchmark.
bool register_test(RegistrationSite site, std::function<void()> body,
                   std::initializer_list<TestOption> options);
bool register_bench(RegistrationSite site, void (*body)(Bencher&),
                    std::initializer_list<TestOption> options);

}  // namespace detail
}  // namespace testrun
