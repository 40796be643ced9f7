// Locates `vesk` the way the checks do and reports the result: the path on standard
// output (status 0), or the abort message on standard output (status 3) after the abort
// report on standard error.
#include <cstdio>
#include <string>
#include <thread>

#include "runner/execution/abort.hpp"
#include "tests/sibling_locator.hpp"

int main() {
  std::string located;
  std::string abort_message;
  bool aborted = false;
  std::thread([&] {
    try {
      located = testrun::locate_sibling("vesk");
    } catch (const testrun::TestAbort& abort) {
      aborted = true;
      abort_message = abort.payload().text.value_or("");
    }
  }).join();
  const std::string& out = aborted ? abort_message : located;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return aborted ? 3 : 0;
}
