/*
 * Turns the options given to a registration macro into changes to a test's descriptor; `what`
 * picks the one member that apply_to reads.
 */
#include "runner/authoring/test_option.hpp"

#include <utility>

namespace testrun {

void TestOption::apply_to(TestDescriptor& test) const {
  switch (what) {
    case What::Ignore:
      test.ignore = true;
      // Copied even when empty: a bare ignore() after ignore("x") drops the reason.
      test.ignore_message = text;
      break;
    case What::ShouldFail:
      test.expected_failure = text ? ExpectedFailure::with_message(*text) : ExpectedFailure::yes();
      break;
    case What::Kind:
      test.kind = kind;
      break;
    case What::Tags:
      // Appended where the other cases overwrite: tags("a") then tags("b") leaves both, repeats
      // included.
      test.tags.insert(test.tags.end(), tags.begin(), tags.end());
      break;
  }
}

TestOption ignore() {
  return {TestOption::What::Ignore, std::nullopt, TestKind::Unit, {}};
}

TestOption ignore(std::string reason) {
  return {TestOption::What::Ignore, std::move(reason), TestKind::Unit, {}};
}

TestOption should_fail() {
  // Unit only fills the member: apply_to reads `kind` for What::Kind alone, so a kind set earlier
  // stays.
  return {TestOption::What::ShouldFail, std::nullopt, TestKind::Unit, {}};
}

TestOption should_fail(std::string expected_text) {
  return {TestOption::What::ShouldFail, std::move(expected_text), TestKind::Unit, {}};
}

TestOption kind(TestKind kind) {
  return {TestOption::What::Kind, std::nullopt, kind, {}};
}

TestOption tags(std::vector<std::string> names) {
  return {TestOption::What::Tags, std::nullopt, TestKind::Unit, std::move(names)};
}

}  // namespace testrun
