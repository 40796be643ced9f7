/*
 * Changes the process environment through the C library, returning errno on failure.
 */
#include "tests/process_env.hpp"

#include <cerrno>
#include <cstdlib>

namespace testrun {

int set_process_env(const std::string& name, const std::string& value) {
  // The 1 replaces an existing value.
  return ::setenv(name.c_str(), value.c_str(), 1) != 0 ? errno : 0;
}

int remove_process_env(const std::string& name) {
  return ::unsetenv(name.c_str()) != 0 ? errno : 0;
}

}  // namespace testrun
