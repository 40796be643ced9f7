#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Every line is a JSON object on its own.
::testing::AssertionResult is_json_lines(const std::string& text);

// xmllint accepts the text as a well-formed document of exactly one line.
::testing::AssertionResult is_one_line_xml_document(const std::string& text);

}  // namespace e2e
