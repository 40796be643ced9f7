#pragma once

namespace testrun {

// The operating system's id of the calling thread, as abort messages show it.
long current_thread_id();

// Whether the calling thread is the process's first thread.
bool is_first_thread();

}  // namespace testrun
