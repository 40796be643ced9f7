#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// Every line is a JSON object on its own.
::testing::AssertionResult is_json_lines(const std::string& text);

// xmllint accepts the text as a well-formed document of exactly one line, valid by the
// JUnit schema of the tests (junit.xsd).
::testing::AssertionResult is_one_line_xml_document(const std::string& text);

// What a CI server's JUnit reader takes from a document: the suite's name and counts, and
// each test case's names, time and outcome ("passed", "skipped" or "failed") with the
// skip's reason or the failure's message and text. Read with an XML parser (xmllint).
struct JunitCase {
  std::string class_name;
  std::string name;
  std::string time;
  std::string outcome;
  std::string message;
  std::string text;
  friend bool operator==(const JunitCase&, const JunitCase&) = default;
};
inline void PrintTo(const JunitCase& c, std::ostream* os) {
  *os << c.class_name << " / " << c.name << " (" << c.time << "): " << c.outcome << " ["
      << c.message << "] {" << c.text << "}";
}
struct JunitReading {
  std::string suite_name;
  int tests = 0;
  int failures = 0;
  int skipped = 0;
  std::string time;
  std::vector<JunitCase> cases;
};
JunitReading read_junit(const std::string& document);

}  // namespace e2e
