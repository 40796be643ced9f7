#pragma once

#include <cstdint>
#include <string>

namespace testrun {

// Names ".tmp" + 6 characters drawn from the 62 ASCII letters and digits. Starts from a
// cheap per-process seed and reseeds once from the operating system's random source just
// before the fourth name, so that a run of collisions cannot repeat itself.
class TempNameSource {
 public:
  TempNameSource();
  std::string next();

 private:
  std::uint64_t next_random();
  std::uint64_t state_;
  unsigned names_given_ = 0;
};

}  // namespace testrun
