/*
 * Checks how reports aimed at one file are detected and how the refusal is worded. Uses are
 * compared by file identity, not by path text, and the answer is a pair of positions or nothing.
 * The message function then takes two uses and names their settings and paths.
 */
#include "runner/reports/shared_report_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testrun {
namespace {

using Pair = std::optional<std::pair<std::size_t, std::size_t>>;

// Which two uses a run is refused for: the first pair by the later use's place, and never
// for files shared on purpose (no identity).
TEST(SharedReportFile, FirstPairOfUsesNamingOneFile) {
  // Setting and path are the same in each use, so only the identity can decide the result.
  const auto use = [](std::optional<std::string> identity) {
    return ReportFileUse{"S", "p", std::move(identity)};
  };
  struct Case {
    const char* name;
    std::vector<ReportFileUse> uses;
    Pair expected;
  };
  // In the last case the use at 2 matches the one at 1 before the use at 3 is reached, so the
  // answer is {1, 2} and not {0, 3}.
  for (const Case& c : {
           Case{"none", {}, std::nullopt},
           Case{"one", {use("a")}, std::nullopt},
           Case{"all_apart", {use("a"), use("b"), use("c")}, std::nullopt},
           Case{"devices_shared", {use(std::nullopt), use(std::nullopt)}, std::nullopt},
           Case{"first_two", {use("a"), use("a"), use("a")}, Pair({0, 1})},
           Case{"first_and_last", {use("a"), use("b"), use("a")}, Pair({0, 2})},
           Case{"later_pair_first_found", {use("a"), use("b"), use("b"), use("a")}, Pair({1, 2})},
       }) {
    EXPECT_EQ(first_shared_file(c.uses), c.expected) << c.name;
  }
}

TEST(SharedReportFile, MessageNamesBothSettingsAndEachSpelling) {
  EXPECT_EQ(shared_file_message({"A", "r.xml", "i"}, {"B", "r.xml", "i"}),
            "`A` and `B` name the same file, where one would replace the other; each needs a "
            "path of its own: \"r.xml\"");
  // Same identity but different spelling, so both paths are shown; equal spellings are shown once.
  EXPECT_EQ(shared_file_message({"A", "r.xml", "i"}, {"B", "./r.xml", "i"}),
            "`A` and `B` name the same file, where one would replace the other; each needs a "
            "path of its own: \"r.xml\" and \"./r.xml\"");
}

}  // namespace
}  // namespace testrun
