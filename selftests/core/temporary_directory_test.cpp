#include "runner/core/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace testrun {
namespace {

// The launcher's folder first, then TMPDIR, then /tmp; an empty value counts as unset.
TEST(TemporaryDirectory, LauncherFolderBeforeTmpdir) {
  using Maybe = std::optional<std::string>;
  const std::vector<std::tuple<Maybe, Maybe, std::string>> cases{
      {std::nullopt, std::nullopt, "/tmp"},
      {"", "", "/tmp"},
      {std::nullopt, "/t", "/t"},
      {"", "/t", "/t"},
      {"/launcher", "/t", "/launcher"},
      {"/launcher", std::nullopt, "/launcher"},
      {"relative/dir", "/t", "relative/dir"},
  };
  for (const auto& [launcher, tmpdir, expected] : cases)
    EXPECT_EQ(temporary_directory(launcher, tmpdir), expected) << expected;
}

}  // namespace
}  // namespace testrun
