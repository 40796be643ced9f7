/*
 * Judges report texts by parsing them rather than by comparing strings. JSON lines are parsed in
 * this process, while XML goes to xmllint, a child process that reads it from a temporary file.
 * Each XML function writes its own file, runs xmllint on it and then removes it. Reading a JUnit
 * document starts one xmllint run per value, all on the same file, so the file must stay until the
 * last test case is read.
 */
#include "selftests/e2e/document_checks.hpp"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "selftests/e2e/suite_run.hpp"
#include "selftests/support/child_process.hpp"

namespace e2e {

::testing::AssertionResult is_json_lines(const std::string& text) {
  // An empty text fails here, so a run that printed nothing can't pass, and a last line cut before
  // its line feed fails even if it would parse.
  if (text.empty() || !text.ends_with('\n')) {
    return ::testing::AssertionFailure() << "not a sequence of whole lines";
  }
  for (const std::string& line : lines_of(text)) {
    try {
      if (!nlohmann::json::parse(line).is_object()) {
        return ::testing::AssertionFailure() << "not an object: " << line;
      }
    } catch (const nlohmann::json::parse_error& error) {
      return ::testing::AssertionFailure() << error.what() << " in: " << line;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_one_line_xml_document(const std::string& text) {
  if (lines_of(text).size() != 1 || !text.ends_with('\n')) {
    return ::testing::AssertionFailure() << "not exactly one line";
  }
  // The process id keeps parallel test processes apart and the counter keeps calls within one
  // process apart, as in "e2e-junit-4242-0.xml" and then "e2e-junit-4242-1.xml".
  static std::atomic<int> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("e2e-junit-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint opens it.
  std::ofstream(path, std::ios::binary) << text;
  const selftest::ChildResult lint = selftest::run_child(
      XMLLINT_PATH, {"--noout", "--schema", std::string(SOURCE_ROOT) + "/selftests/e2e/junit.xsd",
                     path.string()});
  std::filesystem::remove(path);
  // A valid document makes xmllint say so, and only that.
  if (lint.exit_code != 0 || lint.err != path.string() + " validates\n") {
    return ::testing::AssertionFailure() << "xmllint: " << lint.err;
  }
  return ::testing::AssertionSuccess();
}

namespace {

// One XPath value of the document in `path`.
std::string xpath_value(const std::filesystem::path& path, const std::string& expression) {
  std::string value = selftest::run_child(XMLLINT_PATH, {"--xpath", expression, path.string()}).out;
  // xmllint ends what it prints with a line feed of its own.
  if (value.ends_with('\n'))
    value.pop_back();
  return value;
}

}  // namespace

JunitReading read_junit(const std::string& document) {
  static std::atomic<int> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("e2e-junit-read-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".xml");
  std::ofstream(path, std::ios::binary) << document;
  const auto value = [&](const std::string& expression) { return xpath_value(path, expression); };
  JunitReading reading;
  reading.suite_name = value("string(/testsuites/testsuite/@name)");
  // XPath's string() gives an empty text for a missing attribute, and std::stoi throws on that, so
  // a missing count doesn't read as zero.
  reading.tests = std::stoi(value("string(/testsuites/testsuite/@tests)"));
  reading.failures = std::stoi(value("string(/testsuites/testsuite/@failures)"));
  reading.skipped = std::stoi(value("string(/testsuites/testsuite/@skipped)"));
  reading.time = value("string(/testsuites/testsuite/@time)");
  const int count = std::stoi(value("count(//testcase)"));
  for (int i = 1; i <= count; ++i) {
    // XPath counts from 1. The parentheses index the whole document's cases; without them, [2]
    // would mean the second case within each parent.
    const std::string at = "(//testcase)[" + std::to_string(i) + "]";
    JunitCase c;
    c.class_name = value("string(" + at + "/@classname)");
    c.name = value("string(" + at + "/@name)");
    c.time = value("string(" + at + "/@time)");
    // Elements are counted because a skip without a message would read as the same empty text as
    // no skip at all.
    if (value("count(" + at + "/skipped)") != "0") {
      c.outcome = "skipped";
      c.message = value("string(" + at + "/skipped/@message)");
    } else if (value("count(" + at + "/failure)") != "0") {
      c.outcome = "failed";
      c.message = value("string(" + at + "/failure/@message)");
      c.text = value("string(" + at + "/failure)");
    } else {
      c.outcome = "passed";
    }
    reading.cases.push_back(std::move(c));
  }
  std::filesystem::remove(path);
  return reading;
}

}  // namespace e2e
