#include "runner/core/owning_process.hpp"

namespace testrun {

// Windows has no fork: the one process there is owns everything.
void claim_process_ownership() {}

bool in_owning_process() {
  return true;
}

}  // namespace testrun
