#include "runner/execution/worker_thread_start.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stack_size.hpp"

namespace testrun {
namespace {

std::mutex g_spare_lock;
std::vector<WorkerStack> g_spare;

}  // namespace

WorkerStack take_worker_stack(std::size_t size) {
  {
    std::lock_guard lock(g_spare_lock);
    while (!g_spare.empty()) {
      WorkerStack stack = g_spare.back();
      g_spare.pop_back();
      if (stack.size == size)
        return stack;
      munmap(stack.mapping, stack.size + STACK_GUARD_SIZE);
      give_back_worker_alt_stack(stack.alt_stack);
    }
  }
  WorkerStack stack;
  stack.size = size;
  stack.alt_stack = take_worker_alt_stack();
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps its own state on a new thread's stack and must size the stack
  // itself: the system places it, as it would without the frame.
  return stack;
#endif
  // A size that leaves no room for its guard is the system's to refuse.
  if (size > std::numeric_limits<std::size_t>::max() - STACK_GUARD_SIZE)
    return stack;
  // Reserved without backing: only the pages the test touches cost memory.
  void* mapping = mmap(nullptr, size + STACK_GUARD_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED)
    return stack;
  if (mprotect(mapping, STACK_GUARD_SIZE, PROT_NONE) != 0) {
    munmap(mapping, size + STACK_GUARD_SIZE);
    return stack;
  }
  stack.mapping = mapping;
  stack.low = static_cast<char*>(mapping) + STACK_GUARD_SIZE;
  return stack;
}

void give_back_worker_stack(WorkerStack& stack) {
  if (stack.mapping == nullptr) {
    give_back_worker_alt_stack(stack.alt_stack);
    stack = {};
    return;
  }
  std::lock_guard lock(g_spare_lock);
  g_spare.push_back(stack);
  stack = {};
}

int start_worker_thread(pthread_t& thread, const WorkerStack& stack, void* (*entry)(void*),
                        void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack.mapping != nullptr) {
    pthread_attr_setstack(&attr, stack.low, stack.size);
  } else {
    pthread_attr_setstacksize(&attr, stack.size);
    pthread_attr_setguardsize(&attr, STACK_GUARD_SIZE);
  }
  const int error = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return error;
}

namespace {

// The kernel keeps 15 bytes of a thread name; messages use the full name.
void shorten(const std::string& name, char (&shortened)[16]) {
  const std::size_t length = std::min<std::size_t>(name.size(), sizeof shortened - 1);
  std::memcpy(shortened, name.data(), length);
  shortened[length] = '\0';
}

// A reused worker's name waiting for the system, and the name the thread was created
// with, which it shows meanwhile.
struct WhenAsked {
  char pending[16];
  char created[16];
  bool waiting;  // `pending` has not reached the system
  bool showing;  // the system shows a test's name
  bool known;    // `created` was read
};
thread_local WhenAsked t_when_asked{};

void show_pending_thread_name() {
  WhenAsked& w = t_when_asked;
  if (!w.waiting)
    return;
  w.waiting = false;
  if (!w.known) {
    w.known = prctl(PR_GET_NAME, w.created) == 0;
    if (!w.known)
      return;
  }
  if (prctl(PR_SET_NAME, w.pending) == 0)
    w.showing = true;
}

}  // namespace

void set_system_thread_name(const std::string& name) {
  char shortened[16];
  shorten(name, shortened);
  pthread_setname_np(pthread_self(), shortened);
}

void set_system_thread_name_when_asked(const std::string& name) {
  WhenAsked& w = t_when_asked;
  if (w.showing) {
    pthread_setname_np(pthread_self(), w.created);
    w.showing = false;
  }
  shorten(name, w.pending);
  w.waiting = true;
}

}  // namespace testrun

// Bound by the linker's --wrap (runner/CMakeLists.txt): a thread that asks for its own
// name gets its test's.
extern "C" {

int __real_pthread_getname_np(pthread_t thread, char* name, size_t size);

int __wrap_pthread_getname_np(pthread_t thread, char* name, size_t size) {
  if (pthread_equal(thread, pthread_self()))
    testrun::show_pending_thread_name();
  return __real_pthread_getname_np(thread, name, size);
}

}  // extern "C"
