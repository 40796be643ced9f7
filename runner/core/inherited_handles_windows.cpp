/*
 * Builds the startup block that limits a child's inheritance to a list of distinct handles; when
 * no list can be made, the plain block stays and flags() returns 0.
 */
#include "runner/core/inherited_handles_windows.hpp"

#include <algorithm>

namespace testrun {

InheritedHandles::InheritedHandles(const STARTUPINFOW& startup,
                                   const std::vector<HANDLE>& handles) {
  extended_.StartupInfo = startup;
  extended_.StartupInfo.cb = sizeof(STARTUPINFOW);
  for (const HANDLE h : handles) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE &&
        std::find(handles_.begin(), handles_.end(), h) == handles_.end())
      handles_.push_back(h);
  }
  if (handles_.empty())
    return;
  // This first call is expected to fail: it only stores in size the bytes a one-attribute list
  // needs.
  SIZE_T size = 0;
  (void)InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  list_.resize(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_.data());
  if (InitializeProcThreadAttributeList(attributes, 1, 0, &size) == 0)
    return;
  // The attribute list refers to the array inside handles_ without copying it, so handles_ must
  // stay unchanged until the list is deleted.
  if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                handles_.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
    DeleteProcThreadAttributeList(attributes);
    return;
  }
  extended_.lpAttributeList = attributes;
  extended_.StartupInfo.cb = sizeof extended_;
  listed_ = true;
}

InheritedHandles::~InheritedHandles() {
  if (listed_)
    DeleteProcThreadAttributeList(extended_.lpAttributeList);
}

}  // namespace testrun
