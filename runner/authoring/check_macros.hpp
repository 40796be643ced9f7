#pragma once

#include "runner/authoring/check.hpp"
#include "runner/execution/abort.hpp"

// -Wparentheses would flag `Decomposer{} <= a == b`, which is the point: the decomposer
// takes the left operand first.
// clang-format off
#define TESTRUN_DETAIL_CHECK(fatal, macro, ...)                                        \
  do {                                                                                 \
    _Pragma("GCC diagnostic push")                                                     \
    _Pragma("GCC diagnostic ignored \"-Wparentheses\"")                                \
    ::testrun::detail::evaluate(fatal, macro "(" #__VA_ARGS__ ")",                     \
                                ::testrun::SourceSite::here(),                         \
                                ::testrun::detail::Decomposer{} <= __VA_ARGS__);       \
    _Pragma("GCC diagnostic pop")                                                      \
  } while (false)
// clang-format on

#define TESTRUN_DETAIL_THROWS_AS(fatal, macro, expression, type)                           \
  do {                                                                                     \
    bool testrun_caught = false;                                                           \
    std::string testrun_seen;                                                              \
    try {                                                                                  \
      static_cast<void>(expression);                                                       \
    } catch (const type&) {                                                                \
      testrun_caught = true;                                                               \
    } catch (const ::testrun::TestAbort&) {                                                \
      throw;                                                                               \
    } catch (...) {                                                                        \
      testrun_seen = ::testrun::detail::current_exception_text();                          \
    }                                                                                      \
    if (!testrun_caught)                                                                   \
      ::testrun::detail::throws_failed(fatal, macro "(" #expression ", " #type ")", #type, \
                                       testrun_seen, ::testrun::SourceSite::here());       \
  } while (false)

#define TESTRUN_DETAIL_NOTHROW(fatal, macro, expression)                             \
  do {                                                                               \
    try {                                                                            \
      static_cast<void>(expression);                                                 \
    } catch (const ::testrun::TestAbort&) {                                          \
      throw;                                                                         \
    } catch (...) {                                                                  \
      ::testrun::detail::nothrow_failed(fatal, macro "(" #expression ")",            \
                                        ::testrun::detail::current_exception_text(), \
                                        ::testrun::SourceSite::here());              \
    }                                                                                \
  } while (false)

#define TESTRUN_CHECK(...) TESTRUN_DETAIL_CHECK(false, "CHECK", __VA_ARGS__)
#define TESTRUN_REQUIRE(...) TESTRUN_DETAIL_CHECK(true, "REQUIRE", __VA_ARGS__)
#define TESTRUN_CHECK_THROWS_AS(expression, type) \
  TESTRUN_DETAIL_THROWS_AS(false, "CHECK_THROWS_AS", expression, type)
#define TESTRUN_REQUIRE_THROWS_AS(expression, type) \
  TESTRUN_DETAIL_THROWS_AS(true, "REQUIRE_THROWS_AS", expression, type)
#define TESTRUN_CHECK_NOTHROW(expression) TESTRUN_DETAIL_NOTHROW(false, "CHECK_NOTHROW", expression)
#define TESTRUN_REQUIRE_NOTHROW(expression) \
  TESTRUN_DETAIL_NOTHROW(true, "REQUIRE_NOTHROW", expression)
#define TESTRUN_FAIL(message) ::testrun::abort_test(message, ::testrun::SourceSite::here())
