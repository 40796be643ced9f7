#include "runner/entry/tracer_attached.hpp"

namespace testrun {

// Windows runs are unsupervised anyway.
bool tracer_attached() {
  return false;
}

}  // namespace testrun
