/*
 * Checks that strip_delays drops well-formed delays and keeps near misses.
 */
#include "runner/terminal/terminfo_delays.hpp"

#include <gtest/gtest.h>

namespace testrun {
namespace {

TEST(StripDelays, RemovesWellFormedDelaysOnly) {
  // Text is scanned once: "$<$<2>>" loses its inner delay, and the "$<>" left over stays.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[m$<2>", "\x1b[m"}, {"a$<5>b$<10.5*>c$<3/>d$<1*/>e", "abcde"},
      {"$<$<2>>", "$<>"},       {"$<>", "$<>"},
      {"$<x>", "$<x>"},         {"$<2", "$<2"},
      {"$<.5>", "$<.5>"},       {"$<2 >", "$<2 >"},
      {"$2>", "$2>"},           {"", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(strip_delays(in), out) << in;
}

}  // namespace
}  // namespace testrun
