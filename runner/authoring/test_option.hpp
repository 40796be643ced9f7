#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/core/test_descriptor.hpp"

namespace testrun {

// An option given to a registration macro after the test's name:
//   TEST("net::fetch", testrun::ignore("needs the network")) { ... }
struct TestOption {
  enum class What { Ignore, ShouldFail, Kind, Tags };
  What what = What::Ignore;
  std::optional<std::string> text;
  TestKind kind = TestKind::Unit;
  std::vector<std::string> tags;

  void apply_to(TestDescriptor& test) const;
};

// The test is listed but not run (unless asked for with --ignored), with or without a reason.
TestOption ignore();
TestOption ignore(std::string reason);
// The test passes only when it fails; with a text, only when its failure message holds it.
TestOption should_fail();
TestOption should_fail(std::string expected_text);
// The kind of the test (unit by default), which picks its time limits.
TestOption kind(TestKind kind);
// Tags of the test, which a filter "[db]" selects and CTest shows as labels:
//   TEST("store::reads", testrun::tags("db", "slow")) { ... }
TestOption tags(std::vector<std::string> names);
template <typename... Names>
TestOption tags(const Names&... names) {
  return tags(std::vector<std::string>{std::string(names)...});
}

}  // namespace testrun
