#include "runner/execution/worker_thread_start.hpp"

#include <sys/mman.h>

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

void set_system_thread_name(const std::string& name) {
  // The kernel keeps 15 bytes of a thread name; messages use the full name.
  char shortened[16];
  const std::size_t length = std::min<std::size_t>(name.size(), sizeof shortened - 1);
  std::memcpy(shortened, name.data(), length);
  shortened[length] = '\0';
  pthread_setname_np(pthread_self(), shortened);
}

}  // namespace testrun
