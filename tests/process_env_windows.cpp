#include "tests/process_env.hpp"

#include <cerrno>
#include <cstdlib>

namespace testrun {

// The C runtime's call changes both its own copy, which getenv reads, and the process
// environment, which children inherit. An empty value removes the name.
int set_process_env(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos)
    return EINVAL;
  return ::_putenv_s(name.c_str(), value.c_str());
}

int remove_process_env(const std::string& name) {
  if (name.empty() || name.find('=') != std::string::npos)
    return EINVAL;
  return ::_putenv_s(name.c_str(), "");
}

}  // namespace testrun
