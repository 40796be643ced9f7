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

struct Passes {
  std::vector<std::string> trails;
  std::string unsettled;
};

// Runs `body` in passes as a macro-registered body runs, each pass's trail recorded; an
// exception ends a pass as an abort does.
Passes passes_of(const std::function<void(std::string&)>& body, std::size_t max_passes = 20) {
  SectionTracker tracker(max_passes);
  const SectionTrackerScope scope(tracker);
  Passes passes;
  do {
    tracker.begin_pass();
    std::string trail;
    try {
      body(trail);
    } catch (const std::runtime_error&) {
      trail += "!";
    }
    passes.trails.push_back(trail);
  } while (tracker.another_pass());
  passes.unsettled = tracker.unsettled();
  return passes;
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
      // One line, a name per iteration: each pass enters the next.
      {"loop",
       [](std::string& t) {
         for (int i = 0; i < 4; ++i) {
           IN_SECTION("case " + std::to_string(i)) {
             t += std::to_string(i);
           }
         }
       },
       {"0", "1", "2", "3"}},
      // Met in another order than before: found by name, each leaf still run once; the
      // last run finds that the section met after the one it entered was done.
      {"order_turns_round",
       [&calls](std::string& t) {
         const bool reversed = ++calls % 2 == 0;
         for (int k = 0; k < 3; ++k) {
           const char* names[] = {"a", "b", "c"};
           IN_SECTION(names[reversed ? 2 - k : k]) {
             t += names[reversed ? 2 - k : k];
           }
         }
       },
       {"a", "c", "b", ""}},
      // Names of each length class, alike but for one byte in the middle: each its own.
      {"names_alike",
       [](std::string& t) {
         const char* names[] = {"a",
                                "b",
                                "abXde",
                                "abYde",
                                "abcdefghXjklm",
                                "abcdefghYjklm",
                                "abcdefghijklmnopqrsXuvwxyz",
                                "abcdefghijklmnopqrsYuvwxyz"};
         for (const char* name : names) {
           IN_SECTION(name) {
             t += name;
           }
         }
       },
       {"a", "b", "abXde", "abYde", "abcdefghXjklm", "abcdefghYjklm", "abcdefghijklmnopqrsXuvwxyz",
        "abcdefghijklmnopqrsYuvwxyz"}},
      {"nested_loops",
       [](std::string& t) {
         for (int i = 0; i < 2; ++i) {
           IN_SECTION("outer " + std::to_string(i)) {
             for (int j = 0; j < 2; ++j) {
               IN_SECTION("inner " + std::to_string(j)) {
                 t += std::to_string(i) + std::to_string(j);
               }
             }
           }
         }
       },
       {"00", "01", "10", "11"}},
  };
  for (const Case& c : cases) {
    calls = 0;
    const Passes passes = passes_of(c.body);
    EXPECT_EQ(passes.trails, c.trails) << c.name;
    EXPECT_EQ(passes.unsettled, "") << c.name;
  }
}

// Sections that keep appearing under new names end at the bound, failed with a text that
// names the bound and the section; a body that needs exactly the bound's passes ends well.
TEST(Sections, PassesEndAtTheBound) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> body;
    std::size_t passes;
    std::string unsettled;
  };
  int counter = 0;
  const auto text = [](const std::string& passes, const std::string& path) {
    return "the body ran " + passes +
           " times, the most a test's sections may take, and still had sections to run "
           "(the last run was in section " +
           path + "): a section must have the same name in every run";
  };
  const Case cases[] = {
      {"counter_in_the_name",
       [&counter](std::string&) {
         IN_SECTION(std::to_string(counter++)) {}
         IN_SECTION(std::to_string(counter++)) {}
       },
       5, text("5", "\"8\"")},
      // A failing section under a new name each time: every pass is left by an exception.
      {"renamed_and_failing",
       [&counter](std::string&) {
         IN_SECTION("try " + std::to_string(counter++)) {
           throw std::runtime_error("fails");
         }
       },
       5, text("5", "\"try 4\"")},
      {"renamed_inside_a_section",
       [&counter](std::string&) {
         IN_SECTION("outer") {
           IN_SECTION(std::to_string(counter++)) {}
           IN_SECTION(std::to_string(counter++)) {}
         }
       },
       5, text("5", "\"outer\" / \"8\"")},
      {"exactly_the_bound",
       [](std::string&) {
         for (int i = 0; i < 5; ++i) {
           IN_SECTION(std::to_string(i)) {}
         }
       },
       5, ""},
  };
  for (const Case& c : cases) {
    counter = 0;
    const Passes passes = passes_of(c.body, 5);
    EXPECT_EQ(passes.trails.size(), c.passes) << c.name;
    EXPECT_EQ(passes.unsettled, c.unsettled) << c.name;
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
