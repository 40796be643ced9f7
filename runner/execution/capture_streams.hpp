#pragma once

namespace testrun {

// Routes the standard printing operations through a per-thread dispatch: std::cout,
// std::cerr and std::clog, and C stdio's stdout and stderr (printf, puts, fwrite, ...).
// A thread with a capture target appends what it prints to that buffer, in order; every
// other thread writes straight to the console, unbuffered. The runner's own reports
// write to the descriptors directly and never pass through here.
//
// Not captured: writes to descriptors 1 and 2 with write(2), and output of child
// processes.
void install_stream_dispatch();
void remove_stream_dispatch();

// Stops every later console write of the dispatch layer, for good. Used when the process
// is about to end after an abort that cannot be caught.
void lock_console_for_good();

}  // namespace testrun
