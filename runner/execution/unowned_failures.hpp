#pragma once

#include <cstdint>
#include <string_view>

namespace testrun {

// Failures on threads that no running test owns: a plain std::thread (which may outlive
// its test), or a helper thread whose test has ended. No test can be blamed for them and
// none is; they are written to standard error with their position, counted, and the run
// fails for them.
//
// Writes "\nthread 'NAME' (TID) {what} at {site}:\n{message}\n" and a note saying that
// no test owns the thread, in one write, and counts the failure.
void report_unowned_failure(std::string_view what, std::string_view message, std::string_view site);

// How many failures were reported so far in this process.
std::uint64_t unowned_failure_count();

}  // namespace testrun
