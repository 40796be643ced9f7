// The suite of the later authoring forms, part two, in the long spelling: sections, checks
// that a statement ends its process, and the debugger trap.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#define TESTRUN_NO_SHORT_NAMES
#include "runner/testrun.hpp"

#if defined(SECTION) || defined(INFO) || defined(CAPTURE) || defined(SKIP) || \
    defined(CHECK_DIES) || defined(CHECK_THROWS_WITH) || defined(TEST_TYPES)
#error "TESTRUN_NO_SHORT_NAMES leaves the short names of the later forms undefined"
#endif

namespace {

int g_set_ups = 0;

void returns() {}

[[noreturn]] void throw_error() {
  throw std::runtime_error("escapes");
}

void throws_through_noexcept() noexcept {
  throw_error();
}

}  // namespace

TESTRUN_TEST("sections::set_up_runs_once_per_leaf") {
  ++g_set_ups;
  std::vector<int> values{1, 2, 3};
  TESTRUN_SECTION("grow") {
    values.push_back(4);
    TESTRUN_CHECK(values.size() == 4u);
  }
  TESTRUN_SECTION("shrink") {
    values.pop_back();
    TESTRUN_CHECK(values.size() == 2u);
  }
  TESTRUN_SECTION("nested") {
    values.clear();
    TESTRUN_SECTION("a") {
      TESTRUN_CHECK(values.empty());
    }
    TESTRUN_SECTION("b") {
      TESTRUN_CHECK(values.empty());
    }
  }
  // The fifth leaf: the set-up ran once for each leaf before it and for this one.
  TESTRUN_SECTION("count") {
    TESTRUN_CHECK(g_set_ups == 5);
  }
}

TESTRUN_TEST("sections::failures_name_their_path") {
  std::puts("set up");
  int value = 1;
  TESTRUN_SECTION("outer") {
    value += 1;
    TESTRUN_SECTION("inner") {
      std::puts("inner");
      TESTRUN_INFO("value was " << value);
      TESTRUN_CHECK(value == 3);
    }
    TESTRUN_SECTION("stops") {
      std::puts("stops");
      TESTRUN_REQUIRE(value == 4);
      std::puts("never printed");
    }
    TESTRUN_SECTION("after the stop") {
      std::puts("after the stop");
    }
  }
  TESTRUN_SECTION("last") {
    std::puts("last");
    TESTRUN_CHECK(value == 1);
  }
}

// The stop in the first leaf comes before the pass could see the second: one more pass
// finds it.
TESTRUN_TEST("sections::a_stop_before_an_unseen_leaf") {
  std::puts("set up");
  TESTRUN_SECTION("first") {
    TESTRUN_REQUIRE(1 + 1 == 3);
  }
  TESTRUN_SECTION("second") {
    std::puts("second ran");
  }
}

TESTRUN_TEST("dies::hold") {
  TESTRUN_CHECK_DIES(std::abort());
  TESTRUN_CHECK_DIES(std::exit(3));
  TESTRUN_CHECK_DIES(_exit(1));
  TESTRUN_CHECK_DIES(std::raise(SIGSEGV));
  TESTRUN_CHECK_DIES(throws_through_noexcept());
  TESTRUN_REQUIRE_DIES(std::terminate());
}

TESTRUN_TEST("dies::fails") {
  TESTRUN_CHECK_DIES(returns());
  TESTRUN_CHECK_DIES(std::exit(0));
  TESTRUN_CHECK_DIES(throw std::runtime_error("not an end"));
  TESTRUN_CHECK_DIES(TESTRUN_REQUIRE(1 + 1 == 3));
  TESTRUN_REQUIRE_DIES(std::puts("still here"));
  std::puts("never printed");
}

TESTRUN_TEST("dies::in_sections") {
  TESTRUN_SECTION("first") {
    TESTRUN_CHECK_DIES(std::abort());
  }
  TESTRUN_SECTION("second") {
    // The child must run this statement, the second the test reaches, not the first.
    TESTRUN_CHECK_DIES(returns());
  }
}

namespace {

std::atomic<bool> g_neighbour_running{false};
std::atomic<bool> g_dies_done{false};

}  // namespace

// Two tests at once: the death checks start their children while the neighbour keeps
// allocating and starting threads on the second worker. The checks go on until two rounds
// ran beside the neighbour (the child of a check, where the neighbour never runs, loops on
// until it reaches its own statement).
TESTRUN_TEST("threads::dies_beside_a_neighbour") {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int rounds_beside = 0;
  while (rounds_beside < 2 && std::chrono::steady_clock::now() < give_up) {
    const bool beside = g_neighbour_running;
    TESTRUN_CHECK_DIES(std::abort());
    TESTRUN_CHECK_DIES(std::exit(2));
    if (beside)
      ++rounds_beside;
  }
  g_dies_done = true;
  TESTRUN_CHECK(rounds_beside == 2);
}

TESTRUN_TEST("threads::neighbour") {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::thread([] { std::vector<std::string> texts(64, std::string(100, 'x')); }).join();
    g_neighbour_running = true;
  } while (!g_dies_done && std::chrono::steady_clock::now() < give_up);
  TESTRUN_CHECK(g_dies_done.load());
}

TESTRUN_TEST("debug::break_on_failure") {
  const int answer = 41;
  TESTRUN_CHECK(answer == 42);  // trap here
}
