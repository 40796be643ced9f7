#include "runner/core/thread_id.hpp"

#include <windows.h>

namespace testrun {
namespace {

// Static initialisation runs on the process's first thread, before main.
const DWORD g_first_thread = GetCurrentThreadId();

}  // namespace

long current_thread_id() {
  return static_cast<long>(GetCurrentThreadId());
}

bool is_first_thread() {
  return GetCurrentThreadId() == g_first_thread;
}

}  // namespace testrun
