/*
 * Asks Windows whether a user-mode debugger is attached to this process.
 */
#include "runner/entry/tracer_attached.hpp"

#include <windows.h>

namespace testrun {

bool tracer_attached() {
  return IsDebuggerPresent() != 0;
}

}  // namespace testrun
