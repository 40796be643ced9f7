/*
 * Turns each check written in a test into a call that returns a FailedCheck, empty when the check
 * held, and reports it in the test's own function. A public macro does little more than spell its
 * arguments as text, choose fatal or not, and hand both to a shared macro that wraps the user's
 * code, in a lambda where it may throw or die. Failures go through one reporting macro, which
 * traps for a debugger before report() writes the message or ends the test. INFO and CAPTURE
 * declare objects instead, which must be in scope when a later check fails for their text to
 * appear.
 */
#pragma once

#include "runner/authoring/approx.hpp"
#include "runner/authoring/check.hpp"
#include "runner/authoring/check_context.hpp"
#include "runner/authoring/check_that.hpp"
#include "runner/authoring/dies.hpp"
#include "runner/authoring/registration.hpp"
#include "runner/authoring/section_scope.hpp"
#include "runner/execution/abort.hpp"

// Reports a failed check (a FailedCheck), trapping first when asked to.
#define TESTRUN_DETAIL_REPORT(failed)          \
  do {                                         \
    if (::testrun::detail::break_on_failure()) \
      TESTRUN_DETAIL_TRAP();                   \
    (failed).report();                         \
  } while (false)

// -Wparentheses would flag `Decomposer{} <= a == b`, which is the point: the decomposer
// takes the left operand first. -Wshadow would flag a check inside a check's expression (a
// lambda's), whose result has the same name and never meets the outer one. `text` is the
// check as written: each macro spells its arguments itself, before a macro among them
// expands.
// clang-format off
#define TESTRUN_DETAIL_CHECK(fatal, text, ...)                                           \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wparentheses\"")                                  \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::evaluate(fatal, text, ::testrun::SourceSite::here(),      \
                                        ::testrun::detail::Decomposer{} <= __VA_ARGS__)) \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)

// `wanted` is null or points to a string_view. With null, an exception of any type passes;
// otherwise it must be a std::exception whose what() contains the text. The lambda delays the
// expression until check_throws has its try block in place, and the cast to void drops a result
// that nobody uses. `expression` is a single macro argument, so f<int, long>() needs parentheses
// around it.
#define TESTRUN_DETAIL_THROWS(fatal, text, wanted, expression)                           \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::check_throws(fatal, text, ::testrun::SourceSite::here(),  \
                                            wanted,                                      \
                                            [&] { static_cast<void>(expression); }))     \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)

// The reference keeps a temporary alive to the end of the block: given std::string("bad") +
// suffix, the view and the pointer to it would otherwise dangle while the expression runs. `text`
// is thus evaluated once, before the expression. An empty text is found in every message, so any
// std::exception then passes. The check's spelling is called `check_text` here because `text` is
// the wanted part.
#define TESTRUN_DETAIL_THROWS_WITH(fatal, check_text, expression, text)                  \
  do {                                                                                   \
    const auto& testrun_wanted_text = (text);                                            \
    const ::std::string_view testrun_wanted = testrun_wanted_text;                       \
    TESTRUN_DETAIL_THROWS(fatal, check_text, &testrun_wanted, expression);               \
  } while (false)

// The arguments become the body of a lambda, with a semicolon added, so several statements and
// bare commas are allowed. A `return` among them leaves only the lambda, not the test.
#define TESTRUN_DETAIL_DIES(fatal, text, ...)                                            \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::check_dies(fatal, text, ::testrun::SourceSite::here(),    \
                                          [&] { __VA_ARGS__; }))                         \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)

// Only `statement` goes into the lambda. The matcher is an ordinary argument, so it is evaluated
// in the test before check_dies_with starts. Both are single macro arguments: a comma outside
// parentheses in either would split it.
#define TESTRUN_DETAIL_DIES_WITH(fatal, text, statement, matcher)                        \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::check_dies_with(fatal, text, ::testrun::SourceSite::here(), \
                                               [&] { statement; }, matcher))             \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)
// clang-format on

// clang-format off
#define TESTRUN_DETAIL_CHECK_THAT(fatal, text, value, ...)                                \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::check_that(fatal, text, ::testrun::SourceSite::here(),    \
                                          value, __VA_ARGS__))                           \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)

// The expression runs once; only an exception of `type` (or derived) has its message
// matched.
#define TESTRUN_DETAIL_THROWS_MATCHES(fatal, text, expression, type, ...)                 \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    ::testrun::detail::ThrownSeen testrun_thrown;                                        \
    testrun_thrown.seen = ::testrun::detail::exception_escaping([&] {                    \
      try {                                                                              \
        static_cast<void>(expression);                                                   \
      } catch (const type& testrun_error) {                                              \
        testrun_thrown.caught = true;                                                    \
        testrun_thrown.message = ::testrun::detail::what_of(testrun_error);              \
      }                                                                                  \
    });                                                                                  \
    if (const ::testrun::detail::FailedCheck testrun_failed =                            \
            ::testrun::detail::judge_thrown(                                             \
                fatal, text, ::testrun::SourceSite::here(), #type, testrun_thrown,       \
                ::testrun::detail::message_matcher(__VA_ARGS__)))                        \
      TESTRUN_DETAIL_REPORT(testrun_failed);                                             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)
// clang-format on

// The expression runs inside the frame's exception_escaping, which lets an abort and the
// unwinding of pthread_exit through: caught here by `...`, the latter would end the
// process.
// clang-format off
#define TESTRUN_DETAIL_THROWS_AS(fatal, text, expression, type)                          \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    bool testrun_caught = false;                                                         \
    const std::string testrun_seen = ::testrun::detail::exception_escaping([&] {         \
      try {                                                                              \
        static_cast<void>(expression);                                                   \
      } catch (const type&) {                                                            \
        testrun_caught = true;                                                           \
      }                                                                                  \
    });                                                                                  \
    if (!testrun_caught)                                                                 \
      TESTRUN_DETAIL_REPORT(::testrun::detail::throws_failed(                            \
          fatal, text, #type, testrun_seen, ::testrun::SourceSite::here()));             \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)

// An empty string can stand for "nothing escaped" because the text of a caught exception starts
// with "of type ", even when its what() is empty. The string is named since it is needed twice,
// for the test and for the message. The failure is built inside the report macro, which uses its
// argument once, after the trap.
#define TESTRUN_DETAIL_NOTHROW(fatal, text, expression)                                  \
  do {                                                                                   \
    _Pragma("GCC diagnostic push")                                                       \
    _Pragma("GCC diagnostic ignored \"-Wshadow\"")                                       \
    const std::string testrun_seen = ::testrun::detail::exception_escaping(              \
        [&] { static_cast<void>(expression); });                                         \
    if (!testrun_seen.empty())                                                           \
      TESTRUN_DETAIL_REPORT(::testrun::detail::nothrow_failed(                           \
          fatal, text, testrun_seen, ::testrun::SourceSite::here()));                    \
    _Pragma("GCC diagnostic pop")                                                        \
  } while (false)
// clang-format on

#define TESTRUN_CHECK(...) TESTRUN_DETAIL_CHECK(false, "CHECK(" #__VA_ARGS__ ")", __VA_ARGS__)
// Does not return when the check fails, so later lines may rely on it. With n at 2, REQUIRE(n ==
// 3) groups as (Decomposer{} <= n) == 3: the first step holds n, the second compares and keeps
// both sides for the message. A top-level && or || needs its own parentheses, because neither
// Operand nor Comparison converts to bool. A comma inside template arguments is fine, as the
// pieces are joined again.
#define TESTRUN_REQUIRE(...) TESTRUN_DETAIL_CHECK(true, "REQUIRE(" #__VA_ARGS__ ")", __VA_ARGS__)
// Classes derived from `type` pass too, since it is caught by const reference. If `type` is itself
// a macro, the check's text shows its name, while the "expected" line shows what it expands to,
// because it is spelled again one macro further in.
#define TESTRUN_CHECK_THROWS_AS(expression, type) \
  TESTRUN_DETAIL_THROWS_AS(false, "CHECK_THROWS_AS(" #expression ", " #type ")", expression, type)
#define TESTRUN_REQUIRE_THROWS_AS(expression, type) \
  TESTRUN_DETAIL_THROWS_AS(true, "REQUIRE_THROWS_AS(" #expression ", " #type ")", expression, type)
// The exception is swallowed and the test goes on after the report; the fatal form below ends the
// test instead.
#define TESTRUN_CHECK_NOTHROW(expression) \
  TESTRUN_DETAIL_NOTHROW(false, "CHECK_NOTHROW(" #expression ")", expression)
#define TESTRUN_REQUIRE_NOTHROW(expression) \
  TESTRUN_DETAIL_NOTHROW(true, "REQUIRE_NOTHROW(" #expression ")", expression)
// The null pointer means that no message is asked for.
#define TESTRUN_CHECK_THROWS(expression) \
  TESTRUN_DETAIL_THROWS(false, "CHECK_THROWS(" #expression ")", nullptr, expression)
#define TESTRUN_REQUIRE_THROWS(expression) \
  TESTRUN_DETAIL_THROWS(true, "REQUIRE_THROWS(" #expression ")", nullptr, expression)
// The shared macro takes the expression before the wanted text, after the check's spelling.
#define TESTRUN_CHECK_THROWS_WITH(expression, text)                                              \
  TESTRUN_DETAIL_THROWS_WITH(false, "CHECK_THROWS_WITH(" #expression ", " #text ")", expression, \
                             text)
#define TESTRUN_REQUIRE_THROWS_WITH(expression, text)                                             \
  TESTRUN_DETAIL_THROWS_WITH(true, "REQUIRE_THROWS_WITH(" #expression ", " #text ")", expression, \
                             text)
// Only the matcher may hold bare commas, as it takes all the remaining arguments; `value` ends at
// the first one.
#define TESTRUN_CHECK_THAT(value, ...) \
  TESTRUN_DETAIL_CHECK_THAT(false, "CHECK_THAT(" #value ", " #__VA_ARGS__ ")", value, __VA_ARGS__)
#define TESTRUN_REQUIRE_THAT(value, ...) \
  TESTRUN_DETAIL_CHECK_THAT(true, "REQUIRE_THAT(" #value ", " #__VA_ARGS__ ")", value, __VA_ARGS__)
// The remaining arguments are the matcher for the message. An exception of another type is
// described in `seen` and leaves `caught` false, which is how judge_thrown can tell the cases
// apart.
#define TESTRUN_CHECK_THROWS_MATCHES(expression, type, ...)                                    \
  TESTRUN_DETAIL_THROWS_MATCHES(                                                               \
      false, "CHECK_THROWS_MATCHES(" #expression ", " #type ", " #__VA_ARGS__ ")", expression, \
      type, __VA_ARGS__)
#define TESTRUN_REQUIRE_THROWS_MATCHES(expression, type, ...)                                   \
  TESTRUN_DETAIL_THROWS_MATCHES(                                                                \
      true, "REQUIRE_THROWS_MATCHES(" #expression ", " #type ", " #__VA_ARGS__ ")", expression, \
      type, __VA_ARGS__)
// Spelled from all the arguments, so the message shows the statements with their commas.
#define TESTRUN_CHECK_DIES(...) \
  TESTRUN_DETAIL_DIES(false, "CHECK_DIES(" #__VA_ARGS__ ")", __VA_ARGS__)
#define TESTRUN_REQUIRE_DIES(...) \
  TESTRUN_DETAIL_DIES(true, "REQUIRE_DIES(" #__VA_ARGS__ ")", __VA_ARGS__)
#define TESTRUN_CHECK_DIES_WITH(statement, matcher)                                           \
  TESTRUN_DETAIL_DIES_WITH(false, "CHECK_DIES_WITH(" #statement ", " #matcher ")", statement, \
                           matcher)
#define TESTRUN_REQUIRE_DIES_WITH(statement, matcher)                                          \
  TESTRUN_DETAIL_DIES_WITH(true, "REQUIRE_DIES_WITH(" #statement ", " #matcher ")", statement, \
                           matcher)
// An expression rather than a block, and without a non-fatal form. The site is taken here so that
// it names the test's line; fail_test does its own trapping and adds the context lines.
#define TESTRUN_FAIL(message) ::testrun::detail::fail_test(message, ::testrun::SourceSite::here())
// Leaves by an exception, so the test's objects are destroyed on the way out and nothing after it
// runs. No context lines are added to the reason.
#define TESTRUN_SKIP(reason) ::testrun::detail::skip_test(reason, ::testrun::SourceSite::here())

// INFO(stream expression) and CAPTURE(a, b, ...): context a failing check in the enclosing
// block lists, made only when one fails (so from the values at that moment).
#define TESTRUN_INFO(...) TESTRUN_DETAIL_INFO(TESTRUN_DETAIL_ID(testrun_info_), __VA_ARGS__)
// Capturing by reference is what makes the text late: after INFO("i = " << i) with i at 3, a check
// failing once i is 5 lists 5. The object lives to the end of the enclosing block, so as the sole
// body of an unbraced `if` it would be gone before any check. The caller's semicolon ends the
// declaration.
#define TESTRUN_DETAIL_INFO(id, ...)                             \
  const ::testrun::detail::LazyContext id {                      \
    [&](std::string& testrun_out) {                              \
      ::testrun::detail::InfoStream testrun_stream(testrun_out); \
      testrun_stream << __VA_ARGS__;                             \
    }                                                            \
  }
// The names are spelled here, before any macro in them expands.
#define TESTRUN_CAPTURE(...) \
  TESTRUN_DETAIL_CAPTURE(TESTRUN_DETAIL_ID(testrun_capture_), #__VA_ARGS__, __VA_ARGS__)
// The arguments are evaluated anew for each failing check in scope and not at all without one, so
// they should have no side effects. With a = 1 and b = 2, CAPTURE(a, b) writes "a := 1" and "b :=
// 2" on two lines.
#define TESTRUN_DETAIL_CAPTURE(id, names, ...)                            \
  const ::testrun::detail::LazyContext id {                               \
    [&](std::string& testrun_out) {                                       \
      ::testrun::detail::write_captures(testrun_out, names, __VA_ARGS__); \
    }                                                                     \
  }

// SECTION("name") { ... }: each leaf section runs in a pass of the body of its own.
#define TESTRUN_SECTION(name) TESTRUN_DETAIL_SECTION(TESTRUN_DETAIL_ID(testrun_section_), name)
// The block after the macro is the body of this `if`, so it is skipped when entered() is false.
// The scope object is declared in the `if` itself to outlive that block; a temporary would be
// destroyed before the block began. __LINE__ gives the line of the SECTION in the test.
#define TESTRUN_DETAIL_SECTION(id, name) \
  if (const ::testrun::detail::SectionScope id{name, __LINE__}; id.entered())
