/*
 * Runs the `vesk` program as a child process and compares its output, error text and exit status
 * as one value. Each test has its own temporary home, passed to the child in ZOR_HOME, and
 * prepares session records there before calling hook(). The cases cover a clean startup, sessions
 * that get no output, a clear with and without a live session, malformed payloads and an unknown
 * subcommand.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/auto_pick_integration.hpp"
#include "tests/hook_run.hpp"
#include "tests/temp_home.hpp"
#include "tests/write_live_session.hpp"

namespace {

namespace fs = std::filesystem;
using testrun::HookCommand;

struct Reply {
  std::string out;
  std::string err;
  std::string status;
  friend bool operator==(const Reply&, const Reply&) = default;
  // Lets a failed EXPECT_EQ print the three parts together, so an unexpected error text shows
  // beside the wrong output.
  friend std::ostream& operator<<(std::ostream& os, const Reply& r) {
    return os << "{out=" << r.out << " err=" << r.err << " status=" << r.status << "}";
  }
};

class StandInTest : public ::testing::Test {
 protected:
  testrun::TempHome home = std::move(testrun::TempHome::create().value());

  Reply hook(std::string payload, std::vector<testrun::EnvChange> extra = {},
             std::vector<std::string> args = {"plugin-session-start"}) {
    HookCommand command;
    command.program = VESK_PATH;
    command.arguments = std::move(args);
    // Removes a handoff marker that the test process may itself have inherited; changes in `extra`
    // are appended later and so can set it again.
    command.set_env("ZOR_HOME", home.path()).remove_env("VESK_HANDOFF_CHILD");
    for (auto& change : extra)
      command.env_changes.push_back(std::move(change));
    command.set_stdin(std::move(payload));
    auto result = testrun::run_hook_command(command);
    EXPECT_TRUE(result.ok());
    // The texts are copied into strings because `result`, which holds the outcome, ends with this
    // call.
    return {std::string(result.value().stdout_text()), std::string(result.value().stderr_text()),
            result.value().status.render()};
  }

  // Each call truncates and replaces the same session's files, so a test can try several records
  // in turn within one home.
  void write_info(const std::string& info) {
    const fs::path dir = fs::path(home.path()) / "veskery" / "s1";
    fs::create_directories(dir);
    std::ofstream(dir / "ready") << "";
    std::ofstream(dir / "info.json") << info;
  }
};

const std::string OK = "ExitStatus(ExitStatus(0))";
const std::string AUTO_PICK_ENVELOPE =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>Pick up a live session with `vesk attach` when one is running; otherwise start fresh.</zor-live-auto-pick>"}})"
    "\n";

TEST_F(StandInTest, CleanStartupPrintsTheAutoPickEnvelope) {
  EXPECT_EQ(hook(std::string(testrun::STARTUP_PAYLOAD)), (Reply{AUTO_PICK_ENVELOPE, "", OK}));
}

TEST_F(StandInTest, WrapperSessionsAndHandoffChildrenGetNothing) {
  EXPECT_EQ(hook(std::string(testrun::WRAPPER_PAYLOAD)), (Reply{"", "", OK}));
  EXPECT_EQ(hook(std::string(testrun::STARTUP_PAYLOAD), {{"VESK_HANDOFF_CHILD", "1"}}),
            (Reply{"", "", OK}));
  // Only "1" marks a handoff child.
  EXPECT_EQ(hook(std::string(testrun::STARTUP_PAYLOAD), {{"VESK_HANDOFF_CHILD", "0"}}),
            (Reply{AUTO_PICK_ENVELOPE, "", OK}));
}

TEST_F(StandInTest, ClearWithALiveSessionPrintsTheReorientationBlock) {
  // The record carries this test's own process id, which is sure to be running while the hook
  // looks at it.
  testrun::write_live_session(home.path(), "phase33-test-clear", "sid");
  EXPECT_EQ(
      hook(testrun::clear_payload("sid")),
      (Reply{
          R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<morvantel-reorientation>Live session phase33-test-clear is still running; continue in it or start fresh.</morvantel-reorientation>"}})"
          "\n",
          "", OK}));
}

TEST_F(StandInTest, ClearWithoutALiveSessionPrintsNothing) {
  // The child leaves through _exit so that it runs no exit handlers and flushes no output buffers
  // copied from the test process.
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  // Until it is reaped, the ended child remains a zombie whose process id still exists.
  waitpid(child, nullptr, 0);  // a process id that no longer runs
  const std::string pid = std::to_string(getpid());
  // Apart from the first, each entry spoils one thing in an otherwise live record. The last lacks
  // just its closing brace.
  const std::string infos[] = {
      "",                                                         // nothing registered
      R"({"state":"stopped","pid":)" + pid + "}",                 // not live
      R"({"state":"live","pid":)" + std::to_string(child) + "}",  // process gone
      R"({"state":"live","pid":0})",                              // not one process
      R"({"state":"live","pid":"1"})",                            // not a number
      R"({"state":"live","pid":)" + pid,                          // malformed record
  };
  for (const std::string& info : infos) {
    // The empty entry must stay first: the home is shared by the whole loop, so after the first
    // write_info a session is registered for the entries that follow.
    if (!info.empty())
      write_info(info);
    EXPECT_EQ(hook(testrun::clear_payload("sid")), (Reply{"", "", OK})) << info;
  }
}

TEST_F(StandInTest, MalformedPayloadIsOneErrorLineAndStatusTwo) {
  // Offsets count bytes from 0. In {"a":01} the number ends after the 0 at byte 5, so the 1 at
  // byte 6 stands where '}' is expected. The lone surrogate's escape fills bytes 1 to 6, and the
  // error is reported at byte 7, where a second escape would have to begin. The last case is valid
  // JSON of the wrong type and so has no offset.
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of input at byte 0"},
      {"{", "expected a string key at byte 1"},
      {"{} x", "unexpected data after the JSON value at byte 3"},
      {"[1,]", "invalid value at byte 3"},
      {R"({"a":01})", "expected '}' at byte 6"},
      {R"("\ud800")", "lone high surrogate at byte 7"},
      {"{\"a\":\"\x01\"}", "control character in string at byte 6"},
      {R"({"a":"\q"})", "invalid escape at byte 7"},
      {"[]", "not a JSON object"},
  };
  for (const auto& [payload, reason] : cases) {
    EXPECT_EQ(hook(payload),
              (Reply{"", "vesk: plugin-session-start: invalid payload: " + reason + "\n",
                     "ExitStatus(ExitStatus(2))"}))
        << payload;
  }
}

TEST_F(StandInTest, UnknownSubcommandPrintsUsage) {
  // An empty payload is itself an error for the known subcommand, so getting the usage line shows
  // that the subcommand is judged first.
  EXPECT_EQ(hook("", {}, {"session-end"}),
            (Reply{"", "usage: vesk plugin-session-start < payload.json\n",
                   "ExitStatus(ExitStatus(2))"}));
}

}  // namespace
