// A suite whose failing checks show values that are hard to print: a range whose element
// is itself, which must stop printing somewhere, and volatile values, which must compile.
// The test after them shows that the run goes on.
#include "runner/testrun.hpp"

namespace {

// A range whose element is itself: its printing must stop somewhere.
struct SelfRange {
  const SelfRange* begin() const { return this; }
  const SelfRange* end() const { return this + 1; }
  bool operator==(const SelfRange&) const { return false; }
};

}  // namespace

TEST("values::nested_forever") {
  CHECK(SelfRange{} == SelfRange{});
}

TEST("values::volatile") {
  volatile int v = 3;
  volatile bool flag = false;
  CHECK(v == 4);
  CHECK(flag);
  CHECK(v);  // holds
}

TEST("values::z_later_test_runs") {
  CHECK(1 + 1 == 2);
}
