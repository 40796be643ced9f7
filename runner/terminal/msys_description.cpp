/*
 * Builds a fixed eight-colour description in which %p1%d stands for the colour number, so setaf
 * with 1 gives ESC[31m.
 */
#include "runner/terminal/msys_description.hpp"

namespace testrun {

TerminalDescription msys_description() {
  TerminalDescription description;
  description.names = {"cygwin"};
  description.numbers = {{"colors", 8}};
  description.strings = {
      {"sgr0", "\x1b[0m"},
      {"bold", "\x1b[1m"},
      {"setaf", "\x1b[3%p1%dm"},
      {"setab", "\x1b[4%p1%dm"},
  };
  return description;
}

}  // namespace testrun
