#pragma once

#include "runner/authoring/check.hpp"

namespace testrun::detail {

// CHECK_DIES: runs `statement` in a child process, a new run of the suite's own program
// that executes this test alone, unsupervised, without capture, and in it only this
// statement (the test's statements of this kind are counted in the order the test reaches
// them, passes of its sections included, so the child finds the same one). The check holds
// when the statement ends that process: a signal, or an exit with a status other than 0.
// In that child, this is where the statement runs, and the other such statements pass.
FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, void (*run)(void*),
                       void* statement);
template <class F>
FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, F&& statement) {
  return check_dies(
      fatal, check_text, site, [](void* f) { (*static_cast<F*>(f))(); },
      static_cast<void*>(&statement));
}

}  // namespace testrun::detail
