#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testrun {

enum class TestKind { Unit = 0, Integration = 1, Doc = 2, Unknown = 3 };

// Whether a test is expected to abort, and optionally with which text.
struct ExpectedFailure {
  enum class Kind { No, Yes, YesWithMessage };

  Kind kind = Kind::No;
  std::string message;  // meaningful only for YesWithMessage

  static ExpectedFailure no() { return {}; }
  static ExpectedFailure yes() { return {Kind::Yes, {}}; }
  static ExpectedFailure with_message(std::string text) {
    return {Kind::YesWithMessage, std::move(text)};
  }
  friend bool operator==(const ExpectedFailure&, const ExpectedFailure&) = default;
};

// A test body returns nothing on success or a failure text; most bodies report failure by
// aborting (see abort.hpp) and never return a text.
using TestResult = std::optional<std::string>;
using TestBody = std::function<TestResult()>;
class Bencher;
// A benchmark body takes the timing argument and passes it the code to measure.
using BenchBody = std::function<void(Bencher&)>;

struct TestDescriptor {
  std::string name;
  bool pad_name = false;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
  ExpectedFailure expected_failure;
  bool compile_fail = false;
  bool no_run = false;
  TestKind kind = TestKind::Unknown;
  // Tags a filter "[tag]" selects (the C++ conventions), in the order given.
  std::vector<std::string> tags;
  // Where the name's last part begins when it is a case of the test (a typed test's type,
  // a table's row), which may hold "::" itself; 0 when the name has no such part.
  std::size_t case_at = 0;
  TestBody body;    // set for tests
  BenchBody bench;  // set instead of `body` for benchmarks

  bool is_benchmark() const { return static_cast<bool>(bench); }
};

}  // namespace testrun
