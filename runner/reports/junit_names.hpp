#pragma once

#include <string>

#include "runner/core/test_descriptor.hpp"

namespace testrun {

// The class name and test name under which the XML report files a test.
struct JunitNames {
  std::string class_name;
  std::string test_name;
};

// The class name of a unit test at the package root (its name has no "::").
inline constexpr const char* PACKAGE_ROOT_CLASS_NAME = "root";

// By kind: unit tests split at "::", doc tests at " - " (both parts trimmed), integration
// and unknown tests are filed under their kind. A doc test name that does not split into
// exactly two parts is filed as class "doc" under its whole name.
JunitNames junit_names(const TestDescriptor& test);

// The C++ conventions' names of a unit test: a case (a typed test's type, a table's row)
// is the test name whole, the rest the class name; otherwise the split is at the last "::"
// outside angle brackets, parentheses and square brackets, so that a type in the name
// stays whole. Other kinds as junit_names.
JunitNames junit_names_keeping_cases(const TestDescriptor& test);

}  // namespace testrun
