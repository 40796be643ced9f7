#pragma once

#include <string>

namespace testrun {

// Changes the suite's own environment; 0 or the error number. Callers hold ENV_LOCK.
int set_process_env(const std::string& name, const std::string& value);
int remove_process_env(const std::string& name);

}  // namespace testrun
