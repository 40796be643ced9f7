// A suite whose tests leave threads behind that fail after the test that started them
// has ended: plain std::threads and helper threads, with checks that go on, checks that
// stop the thread and an escaping exception. In each pair the first test starts the
// thread and passes; the second lets the thread fail while it runs itself, and waits
// until it has.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runner/execution/thread_helper.hpp"
#include "runner/testrun.hpp"

namespace {

// The stages of one pair: started, let go, done.
struct Pair {
  std::atomic<int> stage{0};

  // On the left-behind thread: waits for the second test, and says when it is done,
  // however the thread ends.
  struct Done {
    Pair& pair;
    ~Done() { pair.stage.store(2); }
  };
  void wait_for_release() {
    while (stage.load() < 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // In the second test.
  bool release_and_wait() {
    stage.store(1);
    for (int waited = 0; waited < 10000 && stage.load() != 2; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stage.load() == 2;
  }
};

Pair plain_check;
Pair plain_require;
Pair helper_check;
Pair helper_require;
Pair helper_throws;

int one() {
  return 1;
}

}  // namespace

TEST("plain_check::a_starts") {
  std::thread([] {
    const Pair::Done done{plain_check};
    plain_check.wait_for_release();
    CHECK(one() == 2);
    CHECK(one() == 3);
  }).detach();
}

TEST("plain_check::b_waits") {
  REQUIRE(plain_check.release_and_wait());
}

TEST("plain_require::a_starts") {
  std::thread([] {
    const Pair::Done done{plain_require};
    plain_require.wait_for_release();
    REQUIRE(one() == 2);
    CHECK(false);  // never reached: the thread has ended
  }).detach();
}

TEST("plain_require::b_waits") {
  REQUIRE(plain_require.release_and_wait());
}

TEST("helper_check::a_starts") {
  testrun::spawn_thread([] {
    const Pair::Done done{helper_check};
    helper_check.wait_for_release();
    CHECK(one() == 2);
  }).detach();
}

TEST("helper_check::b_waits") {
  REQUIRE(helper_check.release_and_wait());
}

TEST("helper_require::a_starts") {
  testrun::spawn_thread([] {
    const Pair::Done done{helper_require};
    helper_require.wait_for_release();
    REQUIRE(one() == 2);
    CHECK(false);  // never reached: the thread has ended
  }).detach();
}

TEST("helper_require::b_waits") {
  REQUIRE(helper_require.release_and_wait());
}

TEST("helper_throws::a_starts") {
  testrun::spawn_thread([] {
    // Said as the thread ends, after the helper's own frame reported the exception: a
    // local would say it while the exception unwinds, before that, and the second test
    // and the run could end before the failure was counted.
    static thread_local const Pair::Done done{helper_throws};
    helper_throws.wait_for_release();
    throw std::runtime_error("late");
  }).detach();
}

TEST("helper_throws::b_waits") {
  REQUIRE(helper_throws.release_and_wait());
}
