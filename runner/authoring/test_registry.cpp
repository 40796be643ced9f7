#include "runner/authoring/test_registry.hpp"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <tuple>
#include <utility>

#include "runner/authoring/test_body.hpp"
#include "runner/core/console_write.hpp"
#include "runner/execution/process_end.hpp"

namespace testrun {
namespace {

// Function-local, so that registrations from any translation unit find it built whatever
// the order in which the translation units are initialised.
std::vector<TestDescriptor>& registry() {
  static std::vector<TestDescriptor> tests;
  return tests;
}

// Where the bodies registered as plain functions stand, in blocks that never move: their
// bodies point here, so that each fits in its std::function's own storage (a function and
// a pointer), with no block of the heap per test to keep and to copy.
std::deque<detail::BodySite>& body_sites() {
  static auto* sites =
      new std::deque<detail::BodySite>;  // never destroyed: a body may outlive exit
  return *sites;
}

TestDescriptor describe(const detail::RegistrationSite& site,
                        std::initializer_list<TestOption> options) {
  TestDescriptor test;
  test.name = site.name;
  test.source_path = site.file;
  test.start_line = site.line;
  test.start_col = site.column;
  test.end_line = site.line;
  test.end_col = site.column;
  test.case_at = site.case_at;
  test.kind = TestKind::Unit;
  for (const TestOption& option : options)
    option.apply_to(test);
  return test;
}

std::string place(const TestDescriptor& test) {
  return test.source_path + ":" + std::to_string(test.start_line);
}

[[noreturn]] void end_with_duplicate(const TestDescriptor& first, const TestDescriptor& second) {
  write_fd_all(STDERR_FILENO, "error: test '" + first.name + "' is registered twice, at " +
                                  place(first) + " and at " + place(second) + "\n");
  end_process(101);
}

}  // namespace

const std::vector<TestDescriptor>& registered_tests() {
  static const bool checked = [] {
    std::vector<TestDescriptor>& tests = registry();
    // By name, then by place, so that the duplicate error names the places in one order.
    std::sort(tests.begin(), tests.end(), [](const TestDescriptor& a, const TestDescriptor& b) {
      return std::tie(a.name, a.source_path, a.start_line) <
             std::tie(b.name, b.source_path, b.start_line);
    });
    const auto duplicate = std::adjacent_find(
        tests.begin(), tests.end(),
        [](const TestDescriptor& a, const TestDescriptor& b) { return a.name == b.name; });
    if (duplicate != tests.end())
      end_with_duplicate(*duplicate, *std::next(duplicate));
    // Registration is over: the room a growing vector keeps (up to as much again) goes.
    tests.shrink_to_fit();
    return true;
  }();
  static_cast<void>(checked);
  return registry();
}

namespace detail {

bool register_test(const RegistrationSite& site, void (*body)(),
                   std::initializer_list<TestOption> options) {
  const BodySite* body_site =
      &body_sites().emplace_back(BodySite{site.file, site.line, site.column});
  TestDescriptor test = describe(site, options);
  test.body = [body, body_site] { return run_test_body(body, *body_site); };
  registry().push_back(std::move(test));
  return true;
}

bool register_test(const RegistrationSite& site, std::function<void()> body,
                   std::initializer_list<TestOption> options) {
  const BodySite body_site{site.file, site.line, site.column};
  TestDescriptor test = describe(site, options);
  test.body = [body = std::move(body), body_site] { return run_test_body(body, body_site); };
  registry().push_back(std::move(test));
  return true;
}

bool register_bench(const RegistrationSite& site, void (*body)(Bencher&),
                    std::initializer_list<TestOption> options) {
  TestDescriptor test = describe(site, options);
  test.bench = body;
  registry().push_back(std::move(test));
  return true;
}

}  // namespace detail
}  // namespace testrun
