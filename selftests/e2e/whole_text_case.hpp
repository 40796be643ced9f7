#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "selftests/e2e/suite_run.hpp"

namespace e2e {

// What else the standard output must be, beyond the expected text.
enum class Shape { Text, JsonLines, XmlDocument };

// One run of a suite executable whose whole output is knowable.
struct WholeTextCase {
  std::string name;
  std::vector<std::string> args;
  Settings settings;
  std::string out;  // "golden:FILE" names a file of selftests/golden
  std::string err;
  int status = 0;
  Shape shape = Shape::Text;
};

inline void PrintTo(const WholeTextCase& c, std::ostream* os) {
  *os << c.name;
}

inline const Settings UNLOCKED{{"TESTRUN_EXPERIMENTAL", "1"}};
inline const std::string Z = "-Zunstable-options";

// Runs the case with `more_settings` added and compares standard output, standard error
// and exit status whole.
void expect_whole_text(const std::string& program, const WholeTextCase& c,
                       const Settings& more_settings = {});

}  // namespace e2e
