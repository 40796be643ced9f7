#include "runner/reports/report_path_lock.hpp"

namespace testrun {

// Windows runs take no hold: their report files keep the behaviour they always had.
ReportPathLock ReportPathLock::for_entry(int, std::string_view, const std::string&) {
  return ReportPathLock();
}

ReportPathLock ReportPathLock::for_file(const std::string&) {
  return ReportPathLock();
}

ReportPathLock::ReportPathLock(ReportPathLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

ReportPathLock& ReportPathLock::operator=(ReportPathLock&& other) noexcept {
  fd_ = other.fd_;
  other.fd_ = -1;
  return *this;
}

ReportPathLock::~ReportPathLock() = default;

}  // namespace testrun
