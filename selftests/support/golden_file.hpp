#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace selftest {

// Any value but "0" makes golden comparisons write the actual text to the golden file
// instead of comparing.
inline constexpr const char* REGENERATE_GOLDEN_SETTING = "TESTRUN_REGENERATE_GOLDEN";

// The golden file `name` of selftests/golden, byte for byte; throws when it cannot be read.
std::string read_golden(const std::string& name);

// Compares `actual` with the text of `file`. When regenerating, writes `actual` to `file`
// instead; that passes if the file already held it and otherwise fails, naming the file,
// so that a regenerate run never looks like a clean one.
::testing::AssertionResult compare_or_write_golden(const std::filesystem::path& file,
                                                   const std::string& actual, bool regenerate);

// EXPECT_GOLDEN's check: the golden file `name` of selftests/golden, regenerated when
// the setting asks for it.
::testing::AssertionResult golden_matches(const char* actual_expression,
                                          const char* name_expression, const std::string& actual,
                                          const std::string& name);

}  // namespace selftest

// Expects `actual` to be the golden file `name` byte for byte (see golden_matches).
#define EXPECT_GOLDEN(actual, name) EXPECT_PRED_FORMAT2(::selftest::golden_matches, actual, name)
