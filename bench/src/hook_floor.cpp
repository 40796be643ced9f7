// Floor for the four hook checks: the stand-in started four times with the same payloads,
// environments and throw-away homes (one with a registered live session), through the
// same three pipes, and nothing else: no runner, no report, no assertions beyond a sanity
// check that the startup run printed the tag.
//
// usage: hook_floor VESK_PATH
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "spawn_piped.hpp"

// Each scenario gets a fresh temporary home, an environment built from this process's own with the
// scenario's settings laid over it, and one blocking run through bench::run_piped. Session files,
// where asked for, are written before the child starts, and the home is removed after the child
// has ended but before its output is judged. The first failed step or unexpected result ends the
// program with status 1.
extern char** environ;

namespace {

constexpr const char* SESSION_ID = "00000000-0000-4000-8000-000000000000";
const std::string STARTUP =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";
const std::string WRAPPER =
    R"({"source":"startup","agent_type":"mireth","session_id":"00000000-0000-4000-8000-000000000000"})";
const std::string CLEAR =
    R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})";

struct Scenario {
  std::string payload;
  std::vector<std::pair<std::string, std::string>> extra_env;
  bool live_session = false;
  bool expect_tag = false;
};

// Names that are set further down are first dropped from the inherited entries, so that no older
// value sits beside the new one. In the clear scenario ZOR_TRAMPOLINE_GUARD is both in the fixed
// list and in extra_env: the inherited entry goes, and ZOR_TRAMPOLINE_GUARD=1 is added at the end.
std::vector<std::string> environment(const std::string& home, const Scenario& scenario) {
  std::set<std::string> dropped{"ZOR_HOME",
                                "HOME",
                                "USERPROFILE",
                                "VESK_HANDOFF_CHILD",
                                "ZOR_TRAMPOLINE_GUARD",
                                "VESK_ECHO_COMMUNE",
                                "VESK_SKIP_RESUME",
                                "RARIVI_CODE_TEAM_NAME"};
  for (const auto& [name, value] : scenario.extra_env)
    dropped.insert(name);
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Whole names are compared: "HOME=/x" gives "HOME" and is dropped, "HOMEPAGE=/x" is kept.
    if (!dropped.contains(entry.substr(0, entry.find('='))))
      entries.push_back(entry);
  }
  for (const char* name : {"ZOR_HOME", "HOME", "USERPROFILE"}) {
    entries.push_back(std::string(name) + "=" + home);
  }
  for (const auto& [name, value] : scenario.extra_env)
    entries.push_back(name + "=" + value);
  return entries;
}

// The pid written is this program's own, so it belongs to a running process for as long as the
// child may look at it.
void register_live_session(const std::string& home) {
  const std::filesystem::path dir = std::filesystem::path(home) / "veskery" / "phase33-test-clear";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ready").close();
  const std::string pid = std::to_string(::getpid());
  std::ofstream(dir / "info.json")
      << R"({"vesk_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":)"
      << pid << R"(,"session_id":")" << SESSION_ID << R"(","state":"live","parent_pid":)" << pid
      << "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hook_floor VESK_PATH\n");
    return 2;
  }
  const std::vector<Scenario> scenarios{
      {CLEAR, {{"VESK_SESSION_ID", SESSION_ID}, {"ZOR_TRAMPOLINE_GUARD", "1"}}, true, false},
      {STARTUP, {}, false, true},
      {WRAPPER, {}, false, false},
      {STARTUP, {{"VESK_HANDOFF_CHILD", "1"}}, false, false},
  };
  for (const Scenario& scenario : scenarios) {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array, filled
    // anew for each scenario.
    char home_template[] = "/tmp/.tmpXXXXXX";
    if (::mkdtemp(home_template) == nullptr)
      return 1;
    const std::string home = home_template;
    if (scenario.live_session)
      register_live_session(home);
    const auto run = bench::run_piped({argv[1], "plugin-session-start"},
                                      environment(home, scenario), scenario.payload);
    std::filesystem::remove_all(home);
    if (!run)
      return 1;
    const bool has_tag = run->out.find("<zor-live-auto-pick>") != std::string::npos;
    if (has_tag != scenario.expect_tag) {
      std::fprintf(stderr, "hook_floor: unexpected output from the stand-in\n");
      return 1;
    }
  }
  return 0;
}
