#pragma once

namespace testrun {

// Whether standard error reaches the same file, pipe or terminal as standard output.
bool stderr_is_stdout();

}  // namespace testrun
