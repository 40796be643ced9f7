#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testrun::selftest {

// Reads an expected text stored next to these tests.
inline std::string read_golden(const std::string& name) {
  const std::string path = std::string(OPTIONS_TEST_DATA_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testrun::selftest
