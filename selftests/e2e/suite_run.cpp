#include "selftests/e2e/suite_run.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "selftests/support/child_process.hpp"

extern char** environ;

namespace e2e {

Settings clean_environment(const Settings& settings) {
  std::vector<std::string> remove{
      "TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON", "NO_COLOR", "TEST_TOTAL_SHARDS",
      "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
      // What a test launcher sets, should the self-tests themselves run under one.
      "XML_OUTPUT_FILE", "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE", "TEST_TMPDIR",
      "TEST_UNDECLARED_OUTPUTS_DIR", "TEST_WARNINGS_OUTPUT_FILE", "TEST_TIMEOUT"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("TESTRUN_"))
      remove.push_back(entry.substr(0, entry.find('=')));
  }
  // A run goes on after a death in a fresh test process unless told not to; the cases
  // written for a death that ends the run ask for that (the cases of going on set their
  // own count).
  Settings with = settings;
  with.try_emplace("TESTRUN_MAX_RESTARTS", "0");
  return selftest::environment_with(with, remove);
}

SuiteRun run_suite_binary(const std::string& program, const std::vector<std::string>& args,
                          const Settings& settings) {
  const selftest::ChildResult child =
      selftest::run_child(program, args, clean_environment(settings));
  SuiteRun run;
  run.out = mask_varying(child.out);
  run.unmasked_out = child.out;
  run.err = mask_varying(child.err);
  run.status = child.term_signal != 0 ? -child.term_signal : child.exit_code;
  return run;
}

std::string mask_varying(std::string text) {
  static const std::regex suite_time("finished in [0-9]+\\.[0-9]{2}s");
  static const std::regex test_time(" <[0-9]+\\.[0-9]{3}s>");
  static const std::regex json_time("\"exec_time\": [0-9]+(\\.[0-9]+)?");
  // A measured JUnit time; the unmeasured "0" stays.
  static const std::regex junit_time(" time=\"(0\\.[0-9]+|[1-9][0-9]*(\\.[0-9]+)?)\"");
  text = selftest::mask_thread_ids(std::move(text));
  text = std::regex_replace(text, suite_time, "finished in #.##s");
  text = std::regex_replace(text, test_time, " <#.###s>");
  text = std::regex_replace(text, junit_time, " time=\"#\"");
  return std::regex_replace(text, json_time, "\"exec_time\": #");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace e2e
