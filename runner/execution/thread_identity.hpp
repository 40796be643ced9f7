#pragma once

#include <cstddef>
#include <optional>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace testrun {

// Whether a test still runs, for the threads that work for it: its worker, and the helper
// threads it starts, which may outlive it and so share it. Ended when the test's body has
// ended: what such a thread does afterwards belongs to no test. Knows the test's run
// index, so that a thread dying of a fault names the test it works for.
class TestLife : public std::enable_shared_from_this<TestLife> {
 public:
  explicit TestLife(std::size_t run_index = 0) : run_index_(run_index) {}
  bool running() const { return running_.load(std::memory_order_acquire); }
  void end() { running_.store(false, std::memory_order_release); }
  std::size_t run_index() const { return run_index_; }

 private:
  std::atomic<bool> running_{true};
  std::size_t run_index_;
};

// Who the calling thread is, for whatever names it: abort messages, the stack-overflow
// line, the exit guard, the output a supervisor is told of, exceptions that escape a test.
// Plain pointers: exit() destroys the calling thread's thread-local strings before its
// handlers run, so the identity points at strings that outlive the test's body (its
// worker's descriptor) instead of holding copies.
struct ThreadIdentity {
  const std::string* test_name = nullptr;  // the test the thread works for; null for none
  const std::string* test_site = nullptr;  // that test's source position; null when unknown
  bool in_test_body = false;  // an abort here ends the body, even on the runner's thread
  TestLife* life = nullptr;   // of the test the thread works for; null: none (a plain thread)
  // The run of that test (a test run twice has one name and two runs); none when unknown.
  std::optional<std::size_t> run_index;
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

// Whether the calling thread works for no running test: a plain thread (one whose output
// goes to no test either), or a helper whose test has ended. The runner's own thread
// always counts as owned.
bool on_unowned_thread();

// Marks the calling thread as the runner's own thread ("main" in abort messages).
void mark_runner_thread();
bool is_runner_thread();

}  // namespace testrun
