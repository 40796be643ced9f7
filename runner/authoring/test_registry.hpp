#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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
// and the line and column of the test's name in the macro.
struct RegistrationSite {
  std::string_view name;
  const char* file;
  std::size_t line;
  std::size_t column;
  // Where the name's case part begins (a typed test's type, a table's row); 0: none.
  std::size_t case_at = 0;
};

// Adds a test whose body runs `body` (through run_test_body), or a benchmark. The plain
// function's form keeps what each TEST compiles small.
bool register_test(const RegistrationSite& site, void (*body)(),
                   std::initializer_list<TestOption> options);
bool register_test(const RegistrationSite& site, std::function<void()> body,
                   std::initializer_list<TestOption> options);
bool register_bench(const RegistrationSite& site, void (*body)(Bencher&),
                    std::initializer_list<TestOption> options);

}  // namespace detail
}  // namespace testrun
