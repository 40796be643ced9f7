#include "runner/execution/stack_frames.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace testrun {

std::vector<void*> capture_stack_frames(int limit) {
  std::vector<void*> frames(static_cast<std::size_t>(limit));
  // At most 62 frames per call on older systems; one call gives the innermost ones.
  const USHORT count = RtlCaptureStackBackTrace(0, static_cast<DWORD>(limit < 62 ? limit : 62),
                                                frames.data(), nullptr);
  // The walk can run on past the thread's first frame into whatever lies there; a null
  // return address marks the end.
  const auto end = std::find(frames.begin(), frames.begin() + count, nullptr);
  frames.erase(end, frames.end());
  return frames;
}

std::vector<std::string> describe_frames(const std::vector<void*>& frames) {
  std::vector<std::string> texts;
  for (void* frame : frames) {
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"";
    std::string file = "??";
    std::uintptr_t base = 0;
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frame), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
      file = std::filesystem::path(path).filename().string();
      base = reinterpret_cast<std::uintptr_t>(module);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    char text[96];
    std::snprintf(text, sizeof text, "(+0x%llx) [0x%llx]",
                  static_cast<unsigned long long>(base != 0 ? address - base : address),
                  static_cast<unsigned long long>(address));
    texts.push_back(file + text);
  }
  return texts;
}

}  // namespace testrun
