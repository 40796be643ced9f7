// The pure parts of the later forms, as tables: when approximate numbers are equal, how
// argument texts are cut into names, and which passes a body with sections makes.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/authoring/approx.hpp"
#include "runner/authoring/check_context.hpp"
#include "runner/authoring/check_macros.hpp"
#include "runner/authoring/sections.hpp"

namespace testrun::detail {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct ApproxCase {
  const char* name;
  Approx approx;
  double other;
  bool equal;
};

TEST(Approx, EqualWithinEitherTolerance) {
  const double nan = std::nan("");
  const ApproxCase cases[] = {
      {"same", Approx(0.5), 0.5, true},
      {"sum_of_tenths", Approx(0.3), 0.1 + 0.2, true},
      {"past_default", Approx(1.0), 1.0 + 1e-12, false},
      {"within_default", Approx(1e10), 1e10 + 1e-5, true},
      {"relative_is_of_larger", Approx(100).epsilon(0.01), 101.0, true},
      {"relative_too_small", Approx(100).epsilon(0.01), 102.0, false},
      {"margin", Approx(0).margin(1e-9), -1e-10, true},
      {"zero_needs_margin", Approx(0), 1e-300, false},
      {"margin_edge", Approx(1).margin(0.5), 1.5, true},
      {"infinity", Approx(INF), INF, true},
      {"other_infinity", Approx(INF), -INF, false},
      {"infinity_not_near_large", Approx(1e308).epsilon(1e300), INF, false},
      {"nan", Approx(nan), nan, false},
      {"nan_other", Approx(1), nan, false},
      {"negative", Approx(-2.0), -2.0 * (1 + 1e-15), true},
  };
  for (const ApproxCase& c : cases) {
    EXPECT_EQ(c.other == c.approx, c.equal) << c.name;
    EXPECT_EQ(c.approx == c.other, c.equal) << c.name;
    EXPECT_EQ(c.other != c.approx, !c.equal) << c.name;
  }
}

TEST(Approx, PrintsTheToleranceThatDiffers) {
  EXPECT_EQ(print_value(Approx(0.5)), "approx(0.5)");
  EXPECT_EQ(print_value(Approx(1.0 / 3)), "approx(0.3333333333333333)");
  EXPECT_EQ(print_value(Approx(2).epsilon(0.01)), "approx(2, epsilon 0.01)");
  EXPECT_EQ(print_value(Approx(2).margin(1e-9)), "approx(2, margin 1e-09)");
}

struct SplitCase {
  std::string_view text;
  bool angles;
  std::vector<std::string_view> pieces;
};

TEST(SplitTopLevel, CutsOnlyAtOuterCommas) {
  const SplitCase cases[] = {
      {"a", false, {"a"}},
      {"a, b ,c", false, {"a", "b", "c"}},
      {"f(a, b), v[1], T{1, 2}", false, {"f(a, b)", "v[1]", "T{1, 2}"}},
      {"a < b, c > d", false, {"a < b", "c > d"}},
      {"std::map<int, int>, char", true, {"std::map<int, int>", "char"}},
      {"\"x, y\", ',', '\\'', z", false, {"\"x, y\"", "','", "'\\''", "z"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string_view> pieces(8);
    const std::size_t count = split_top_level(c.text, c.angles, pieces.data(), pieces.size());
    pieces.resize(count);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(WriteCaptures, NamesEachValueOrShowsTheListWhole) {
  std::string out;
  write_captures(out, "a, f(b, c)", 1, std::string("x"));
  EXPECT_EQ(out, "a := 1\nf(b, c) := \"x\"");
  out.clear();
  write_captures(out, "PAIR", 1, 2);  // a macro that expanded to two values
  EXPECT_EQ(out, "PAIR := 1\nPAIR := 2");
}

// Runs `body` in passes as a macro-registered body runs, each pass's trail recorded; an
// exception ends a pass as an abort does.
std::vector<std::string> passes_of(const std::function<void(std::string&)>& body) {
  SectionTracker tracker;
  const SectionTrackerScope scope(tracker);
  std::vector<std::string> trails;
  do {
    tracker.begin_pass();
    std::string trail;
    try {
      body(trail);
    } catch (const std::runtime_error&) {
      trail += "!";
    }
    trails.push_back(trail);
  } while (tracker.another_pass() && trails.size() < 20);
  return trails;
}

#define IN_SECTION TESTRUN_SECTION

TEST(Sections, OnePassPerLeafWithTheSetUpEachTime) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> body;
    std::vector<std::string> trails;
  };
  int calls = 0;
  const Case cases[] = {
      {"none", [](std::string& t) { t += "set"; }, {"set"}},
      {"siblings",
       [](std::string& t) {
         t += "set ";
         IN_SECTION("a") {
           t += "a";
         }
         IN_SECTION("b") {
           t += "b";
         }
       },
       {"set a", "set b"}},
      {"nested",
       [](std::string& t) {
         IN_SECTION("a") {
           t += "a";
           IN_SECTION("x") {
             t += "x";
           }
           IN_SECTION("y") {
             t += "y";
           }
           t += ".";
         }
         IN_SECTION("b") {
           t += "b";
         }
       },
       {"ax.", "ay.", "b"}},
      {"throw_in_a_leaf_lets_the_next_run",
       [](std::string& t) {
         IN_SECTION("a") {
           t += "a";
           throw std::runtime_error("stop");
         }
         IN_SECTION("b") {
           t += "b";
         }
       },
       {"a!", "b"}},
      {"throw_in_a_nested_leaf_keeps_its_siblings",
       [](std::string& t) {
         IN_SECTION("a") {
           t += "a";
           IN_SECTION("x") {
             t += "x";
             throw std::runtime_error("stop");
           }
           IN_SECTION("y") {
             t += "y";
           }
         }
         IN_SECTION("b") {
           t += "b";
         }
       },
       {"ax!", "ay", "b"}},
      // After a throw the rest is unknown: one more pass finds nothing new.
      {"throw_in_the_last_leaf",
       [](std::string& t) {
         t += "set ";
         IN_SECTION("a") {
           t += "a";
         }
         IN_SECTION("b") {
           t += "b";
           throw std::runtime_error("stop");
         }
       },
       {"set a", "set b!", "set "}},
      {"throw_before_any_section_stops",
       [](std::string& t) {
         t += "set";
         throw std::runtime_error("stop");
       },
       {"set!"}},
      // A section met in the first pass only: the passes stop instead of looping.
      {"conditional",
       [&calls](std::string& t) {
         ++calls;
         IN_SECTION("a") {
           t += "a";
         }
         if (calls == 1) {
           IN_SECTION("b") {
             t += "b";
           }
         }
       },
       {"a", ""}},
      {"same_name_other_line",
       [](std::string& t) {
         IN_SECTION("a") {
           t += "1";
         }
         IN_SECTION("a") {
           t += "2";
         }
       },
       {"1", "2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passes_of(c.body), c.trails) << c.name;
  }
}

TEST(Sections, PathNamesTheSectionsOfThePass) {
  std::vector<std::string> paths;
  passes_of([&paths](std::string&) {
    paths.push_back(section_path());
    IN_SECTION("outer") {
      IN_SECTION("in\"ner") {
        paths.push_back(section_path());
      }
    }
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"", "\"outer\" / \"in\\\"ner\""}));
}

TEST(Sections, RunPlainlyWithoutATracker) {
  std::string trail;
  IN_SECTION("a") {
    trail += "a";
  }
  IN_SECTION("b") {
    trail += "b";
  }
  EXPECT_EQ(trail, "ab");
  EXPECT_EQ(section_path(), "");
}

}  // namespace
}  // namespace testrun::detail

namespace testrun::detail {
namespace {

// pthread_exit inside a throws-check ends the thread, as it would outside one: a check
// that swallowed the unwinding (`catch (...)`) would end the whole process instead.
TEST(ThrowsChecks, EndingTheThreadInsideGoesThrough) {
  using Body = void (*)();
  struct Case {
    const char* name;
    Body body;
  };
  for (const Case& c : {
           Case{"check_nothrow", [] { TESTRUN_CHECK_NOTHROW(::pthread_exit(nullptr)); }},
           Case{"require_nothrow", [] { TESTRUN_REQUIRE_NOTHROW(::pthread_exit(nullptr)); }},
           Case{"check_throws_as",
                [] { TESTRUN_CHECK_THROWS_AS(::pthread_exit(nullptr), std::invalid_argument); }},
           Case{"require_throws_as",
                [] { TESTRUN_REQUIRE_THROWS_AS(::pthread_exit(nullptr), std::invalid_argument); }},
       }) {
    EXPECT_EXIT(
        {
          pthread_t thread;
          void* ended_with = &thread;
          const auto run = [](void* body) -> void* {
            reinterpret_cast<Body>(body)();
            return body;  // not reached: the thread ends inside the check
          };
          if (::pthread_create(&thread, nullptr, run, reinterpret_cast<void*>(c.body)) != 0 ||
              ::pthread_join(thread, &ended_with) != 0)
            std::_Exit(2);
          std::_Exit(ended_with == nullptr ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
}  // namespace testrun::detail
