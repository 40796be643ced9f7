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
  static std::atomic<int> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("e2e-junit-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".xml");
  std::ofstream(path, std::ios::binary) << text;
  const selftest::ChildResult lint = selftest::run_child(XMLLINT_PATH, {"--noout", path.string()});
  std::filesystem::remove(path);
  if (lint.exit_code != 0 || !lint.err.empty()) {
    return ::testing::AssertionFailure() << "xmllint: " << lint.err;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
