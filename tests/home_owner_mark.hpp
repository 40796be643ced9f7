#pragma once

#include <string>

namespace testrun {

// The mark by which a temporary home shows that the run that made it still lives: a file
// ".testrun-owner" inside the home, naming the owner's process, which the owner keeps
// locked for as long as the home is its own. The home's name stays ".tmp" and six
// letters or digits; a run killed outright (SIGKILL) cannot remove its homes, and the
// lock is what tells the next run that they are left over.
class HomeOwnerMark {
 public:
  static constexpr const char* FILE_NAME = ".testrun-owner";

  HomeOwnerMark() = default;
  // Marks `home` as this process's. A home that cannot be marked is used unmarked: it is
  // then only never swept.
  static HomeOwnerMark place(const std::string& home);

  HomeOwnerMark(HomeOwnerMark&& other) noexcept;
  HomeOwnerMark& operator=(HomeOwnerMark&& other) noexcept;
  HomeOwnerMark(const HomeOwnerMark&) = delete;
  HomeOwnerMark& operator=(const HomeOwnerMark&) = delete;
  ~HomeOwnerMark();

 private:
  explicit HomeOwnerMark(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes the homes under `base` that a run left behind when it died: directories named
// as homes are, owned by this user, holding an owner mark that no live process holds.
// A home without a mark, or whose owner lives, is never touched. Errors are ignored.
void remove_left_over_homes(const std::string& base);

// The same on a thread of its own, beside the caller's work (reading a large folder cost
// the first check about 0.15 ms), until finish_sweep_of_left_over_homes waits for it;
// here when no thread can be had. A process that ends while it runs leaves no home half
// removed.
void start_sweep_of_left_over_homes(const std::string& base);
void finish_sweep_of_left_over_homes();

}  // namespace testrun
