#pragma once

#include <string>

namespace testrun {

// Who the calling thread is, for whatever names it: abort messages, the stack-overflow
// line, the exit guard, the output a supervisor is told of, exceptions that escape a test.
// Plain pointers: exit() destroys the calling thread's thread-local strings before its
// handlers run, so the identity points at strings that outlive the test's body (its
// worker's descriptor) instead of holding copies.
struct ThreadIdentity {
  const std::string* test_name = nullptr;  // the test the thread works for; null for none
  const std::string* test_site = nullptr;  // that test's source position; null when unknown
  bool in_test_body = false;  // an abort here ends the body, even on the runner's thread
};

const ThreadIdentity& current_identity();

// Gives the calling thread `identity` for the scope's life and puts back the whole of the
// one it had before.
class IdentityScope {
 public:
  explicit IdentityScope(const ThreadIdentity& identity);
  ~IdentityScope();
  IdentityScope(const IdentityScope&) = delete;
  IdentityScope& operator=(const IdentityScope&) = delete;

 private:
  ThreadIdentity saved_;
};

// The calling thread's name: the test's name, "main" for the runner's thread, empty for a
// thread without one.
std::string current_thread_name();

// The calling thread's test position, "<unknown>" without one.
std::string current_test_site();

// Marks the calling thread as the runner's own thread ("main" in abort messages).
void mark_runner_thread();
bool is_runner_thread();

}  // namespace testrun
