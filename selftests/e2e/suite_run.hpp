#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

using Settings = std::map<std::string, std::string>;

// What a suite executable left behind, with thread ids and times masked.
struct SuiteRun {
  std::string out;
  std::string err;
  int status = -1;           // exit status, or minus the signal that ended the process
  std::string unmasked_out;  // for parsers, which need the real numbers
};

// The current environment without any runner setting, without TERM and NO_COLOR, and
// without the generic sharding settings, plus `settings`.
Settings clean_environment(const Settings& settings = {});

// Runs a built suite executable in clean_environment(settings).
SuiteRun run_suite_binary(const std::string& program, const std::vector<std::string>& args,
                          const Settings& settings = {});

// Masks what varies between runs: thread ids ("' (TID)"), the suite time ("finished in
// #.##s"), test times (" <#.###s>"), JSON times ("\"exec_time\": #") and measured JUnit
// times (" time=\"#\"").
std::string mask_varying(std::string text);

std::string read_file(const std::string& path);

// The text cut after each line feed; a last piece without one is kept.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace e2e
