#include "runner/supervision/signal_name.hpp"

#include <csignal>

namespace testrun {

// The console's Ctrl-C and Ctrl-Break come to a run as SIGINT and SIGBREAK.
std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGBREAK:
      return "SIGBREAK";
    case SIGTERM:
      return "SIGTERM";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace testrun
