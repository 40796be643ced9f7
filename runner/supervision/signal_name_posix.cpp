/*
 * Prefers the name signal_label gives; when that is null, the number itself is shown.
 */
#include "runner/supervision/signal_name.hpp"

#include "runner/core/signal_label.hpp"

namespace testrun {

std::string signal_name(int signal_number) {
  if (const char* label = signal_label(signal_number))
    return label;
  return "signal " + std::to_string(signal_number);
}

}  // namespace testrun
