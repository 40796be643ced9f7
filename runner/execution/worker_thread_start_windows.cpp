#include "runner/execution/worker_thread_start.hpp"

#include <windows.h>

#include <filesystem>

namespace testrun {

// The system places every stack, with a guard page of its own below it.
WorkerStack take_worker_stack(std::size_t size) {
  WorkerStack stack;
  stack.size = size;
  return stack;
}

void give_back_worker_stack(WorkerStack& stack) {
  stack = {};
}

int start_worker_thread(pthread_t& thread, const WorkerStack& stack, void* (*entry)(void*),
                        void* arg) {
  // The threads layer passes the size on to the system, which keeps a guard page of its
  // own below every stack.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack.size);
  const int error = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return error;
}

void set_system_thread_name(const std::string& name) {
  // Present from Windows 10 1607 on; looked up so that older systems still start.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr)
    set_description(GetCurrentThread(),
                    std::filesystem::path(std::u8string(name.begin(), name.end())).c_str());
}

// Named at once: no binding here sees the thread ask for its name.
void set_system_thread_name_when_asked(const std::string& name) {
  set_system_thread_name(name);
}

}  // namespace testrun
