/*
 * Checks that an EnvVarGuard points ZOR_HOME at a given home while it lives and puts the earlier
 * state back when it goes, also when an abort unwinds through it. A ScopedEnv around each guard
 * sets the state to come back to. The texts for a failed set or remove are compared directly,
 * without making a real call fail.
 */
#include "tests/env_var_guard.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "abort_capture.hpp"
#include "scoped_env.hpp"

namespace {

using hook_test::env_value;
using testrun::EnvVarGuard;

// Here nullopt means that the variable is unset, which is kept apart from an empty value.
struct GuardCase {
  const char* label;
  std::optional<std::string> before;
  std::optional<std::string> expected_previous;
  std::optional<std::string> expected_after;
};

TEST(EnvVarGuardTest, PointsZorHomeAtTheHomeAndPutsBackWhatWasThere) {
  const GuardCase cases[] = {
      {"unset", std::nullopt, std::nullopt, std::nullopt},
      {"set", "/home/someone/.zor", "/home/someone/.zor", "/home/someone/.zor"},
      {"empty", "", "", ""},
      // Not valid text: counts as absent, so it is removed rather than restored.
      {"not UTF-8", "/home/\xff\xfe", std::nullopt, std::nullopt},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.label);
    const hook_test::ScopedEnv outer("ZOR_HOME", c.before);
    {
      const EnvVarGuard guard = EnvVarGuard::set("/tmp/.tmpHOME01");
      EXPECT_EQ(guard.previous(), c.expected_previous);
      EXPECT_EQ(env_value("ZOR_HOME"), "/tmp/.tmpHOME01");
    }
    EXPECT_EQ(env_value("ZOR_HOME"), c.expected_after);
  }
}

TEST(EnvVarGuardTest, RestoresWhenTheCheckAborts) {
  const hook_test::ScopedEnv outer("ZOR_HOME", "/original");
  const auto run = hook_test::run_captured([] {
    const EnvVarGuard guard = EnvVarGuard::set("/tmp/.tmpHOME02");
    // The abort leaves by an exception, so the guard's destructor has run before run_captured
    // catches it.
    testrun::abort_test("failing on purpose");
  });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(env_value("ZOR_HOME"), "/original");
}

TEST(EnvVarGuardTest, FailureMessagesQuoteAndEscapeNameAndValue) {
  // Name and value are escaped inside their quotes: a line feed becomes a backslash and n, and
  // byte 1 becomes \x01, so the message stays on one line.
  EXPECT_EQ(testrun::set_env_failure_message("ZOR_HOME", "/tmp/a\"b\\c\nd\x01", EINVAL),
            "failed to set environment variable `\"ZOR_HOME\"` to `\"/tmp/a\\\"b\\\\c\\nd\\x01\"`: "
            "Invalid argument (os error 22, kind: invalid input)");
  EXPECT_EQ(testrun::remove_env_failure_message("ZOR\tHOME", EINVAL),
            "failed to remove environment variable `\"ZOR\\tHOME\"`: Invalid argument (os error "
            "22, kind: invalid input)");
}

}  // namespace
