#include "runner/terminal/stdout_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "runner/reports/report_output.hpp"
#include "selftests/terminal/description_bytes.hpp"
#include "selftests/terminal/temp_directory.hpp"

namespace testrun {
namespace {

// Points standard output at another descriptor for the length of a scope.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int target) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(target, STDOUT_FILENO);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  int saved_;
};

TEST(StdoutIsTerminal, IsFalseForAFileAndTrueForAPseudoTerminal) {
  testing::TempDirectory temp;
  const auto file = temp.write("out", "");
  const int file_fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(file_fd, 0);
  {
    StdoutRedirect redirect(file_fd);
    EXPECT_FALSE(stdout_is_terminal());
  }
  ::close(file_fd);

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  const int pty = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
  ASSERT_GE(pty, 0);
  {
    StdoutRedirect redirect(pty);
    EXPECT_TRUE(stdout_is_terminal());
  }
  ::close(pty);
  ::close(master);
}

// Sets or clears one process environment variable for a scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

SettingsSnapshot settings_of(std::map<std::string, std::string, std::less<>> vars) {
  return SettingsSnapshot::read(Environment::fixed(std::move(vars)));
}

TEST(OpenStdoutTerminal, UsesTheDescriptionTermNamesAndElseNothing) {
  testing::TempDirectory temp;
  testing::DescriptionBytes file;
  file.names = "colourful";
  temp.write("c/colourful", file.build());
  const std::string dir = temp.path().string();
  EXPECT_NE(open_stdout_terminal(settings_of({{"TERMINFO_DIRS", dir}, {"TERM", "colourful"}})),
            nullptr);
  EXPECT_EQ(open_stdout_terminal(settings_of({{"TERMINFO_DIRS", dir}, {"TERM", "absent"}})),
            nullptr);
  EXPECT_EQ(open_stdout_terminal(settings_of({{"TERMINFO_DIRS", dir}})), nullptr);
  // Not valid UTF-8: as if TERM were absent.
  EXPECT_EQ(open_stdout_terminal(settings_of({{"TERMINFO_DIRS", dir}, {"TERM", "colourful\xFF"}})),
            nullptr);
}

// The report output takes its terminal from the settings the process read first. The
// check runs in a freshly started copy of this program, whose settings are read from the
// environment set here.
TEST(ReportOutputForStdout, UsesTheTerminalOfTheProcessSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDirectory temp;
  testing::DescriptionBytes file;
  file.names = "colourful";
  temp.write("c/colourful", file.build());
  const EnvVar dirs("TERMINFO_DIRS", temp.path().c_str());
  const EnvVar terminfo("TERMINFO", nullptr);
  const EnvVar msyscon("MSYSCON", nullptr);
  // The copy runs this test up to here with a directory of its own, which std::exit
  // would leave behind (it skips the destructors of this frame): removed first.
  const auto has_terminal = [&temp] {
    const bool found = ReportOutput::for_stdout().terminal() != nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(temp.path(), ignored);
    std::exit(found ? 0 : 1);
  };
  {
    const EnvVar term("TERM", "colourful");
    EXPECT_EXIT(has_terminal(), ::testing::ExitedWithCode(0), "");
  }
  {
    const EnvVar term("TERM", "absent-terminal");
    EXPECT_EXIT(has_terminal(), ::testing::ExitedWithCode(1), "");
  }
}

}  // namespace
}  // namespace testrun
