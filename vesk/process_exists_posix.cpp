/*
 * Signal 0 delivers nothing and only checks; EPERM still proves the process exists.
 */
#include "vesk/process_exists.hpp"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>

namespace vesk {

bool process_exists(long long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace vesk
