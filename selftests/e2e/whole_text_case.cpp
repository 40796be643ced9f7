/*
 * Runs a suite once and holds its masked output against literal or golden text, and its raw output
 * against the case's document shape.
 */
#include "selftests/e2e/whole_text_case.hpp"

#include <gtest/gtest.h>

#include "selftests/e2e/document_checks.hpp"
#include "selftests/support/golden_file.hpp"

namespace e2e {

void expect_whole_text(const std::string& program, const WholeTextCase& c,
                       const Settings& more_settings) {
  Settings settings = c.settings;
  // insert keeps existing keys, so the case's own settings win over `more_settings`.
  settings.insert(more_settings.begin(), more_settings.end());
  const SuiteRun run = run_suite_binary(program, c.args, settings);
  if (c.out.starts_with("golden:")) {
    EXPECT_GOLDEN(run.out, c.out.substr(7));
  } else {
    EXPECT_EQ(run.out, c.out);
  }
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
  // Masking can break the syntax (a time becomes a bare #), hence the unmasked text.
  if (c.shape == Shape::JsonLines) {
    EXPECT_TRUE(is_json_lines(run.unmasked_out));
  }
  if (c.shape == Shape::XmlDocument) {
    EXPECT_TRUE(is_one_line_xml_document(run.unmasked_out));
  }
}

}  // namespace e2e
