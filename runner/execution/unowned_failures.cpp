/*
 * Builds one message for a failure outside any running test, hands it to standard error in a
 * single call and adds to a process-wide count that can be read from any thread.
 */
#include "runner/execution/unowned_failures.hpp"

#include <unistd.h>

#include <atomic>
#include <string>

#include "runner/core/console_write.hpp"
#include "runner/core/thread_id.hpp"
#include "runner/execution/thread_identity.hpp"

namespace testrun {
namespace {

std::atomic<std::uint64_t> g_unowned_failures{0};

}  // namespace

void report_unowned_failure(std::string_view what, std::string_view message,
                            std::string_view site) {
  std::string name = current_thread_name();
  if (name.empty())
    name = "<unnamed>";
  std::string text = "\nthread '" + name + "' (" + std::to_string(current_thread_id()) + ") ";
  text += what;
  text += " at ";
  text += site;
  text += ":\n";
  text += message;
  text += "\nnote: no running test owns this thread, so the run fails for it\n";
  // Counted before it is written: a run that ends meanwhile still fails for it.
  g_unowned_failures.fetch_add(1, std::memory_order_acq_rel);
  (void)write_fd_all(STDERR_FILENO, text);
}

std::uint64_t unowned_failure_count() {
  // Pairs with the release half of the increment, so a caller that sees a failure counted also
  // sees what its thread wrote before.
  return g_unowned_failures.load(std::memory_order_acquire);
}

}  // namespace testrun
