#include "tests/home_owner_mark.hpp"

#include <utility>

namespace testrun {

// Windows runs end their siblings through job objects and remove their homes as they
// unwind; no home is marked, and none is swept.
HomeOwnerMark HomeOwnerMark::place(const std::string&) {
  return HomeOwnerMark();
}

HomeOwnerMark::HomeOwnerMark(HomeOwnerMark&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HomeOwnerMark& HomeOwnerMark::operator=(HomeOwnerMark&& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

HomeOwnerMark::~HomeOwnerMark() = default;

void remove_left_over_homes(const std::string&) {}

void start_sweep_of_left_over_homes(const std::string&) {}

void finish_sweep_of_left_over_homes() {}

}  // namespace testrun
