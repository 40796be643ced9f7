#pragma once

#include <windows.h>

#include <vector>

namespace testrun {

// Windows only: the start of a child that inherits the given handles and no other, however
// many inheritable handles this process holds at the time (another thread may be starting
// a child of its own, and the C runtime opens files inheritable). Pass startup() and
// flags() to CreateProcessW with bInheritHandles set.
class InheritedHandles {
 public:
  // `startup` with its standard handles filled in as wanted; null and invalid handles and
  // repeats are left out of the list.
  InheritedHandles(const STARTUPINFOW& startup, const std::vector<HANDLE>& handles);
  ~InheritedHandles();
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  STARTUPINFOW* startup() { return &extended_.StartupInfo; }
  // EXTENDED_STARTUPINFO_PRESENT when the list could be made (else the child inherits
  // every inheritable handle, as without it).
  DWORD flags() const { return listed_ ? EXTENDED_STARTUPINFO_PRESENT : 0; }

 private:
  STARTUPINFOEXW extended_{};
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> list_;
  bool listed_ = false;
};

}  // namespace testrun
