#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "runner/authoring/check.hpp"
#include "runner/authoring/matchers.hpp"
#include "runner/authoring/value_printer.hpp"

namespace testrun::detail {

// What `describe()` says, or, when it throws, a placeholder that says so: the check fails
// all the same.
template <class M>
std::string description_of(const M& matcher) {
  std::string described;
  const std::string threw = exception_escaping([&] { described = matcher.describe(); });
  return threw.empty() ? described : "<describe() threw an exception " + threw + ">";
}

// The message of a failed CHECK_THAT: the value, the description and, when the matcher
// threw, what it threw.
FailedCheck that_failed(bool fatal, const char* check_text, SourceSite site,
                        const std::string& value, const std::string& expected,
                        const std::string& threw);

// CHECK_THAT: the value's expression and the matcher's are evaluated in the check's own
// expression; what the matcher throws fails the check (an abort and a thread's unwinding
// go through).
template <class T, class M>
FailedCheck check_that(bool fatal, const char* check_text, SourceSite site, const T& value,
                       const M& matcher) {
  static_assert(Matcher<M, T>,
                "CHECK_THAT needs a matcher: a value with `bool match(const T&) const` for the "
                "checked value's type and `std::string describe() const`");
  bool held = false;
  const std::string threw =
      exception_escaping([&] { held = static_cast<bool>(matcher.match(value)); });
  if (held && threw.empty()) [[likely]]
    return {};
  return that_failed(fatal, check_text, site, print_value(value), description_of(matcher), threw);
}

// CHECK_THROWS_MATCHES's matcher of the message: a text is contains(text).
template <class M>
auto message_matcher(const M& matcher) {
  if constexpr (Text<M>)
    return contains(matcher);
  else
    return matcher;
}

// The what() of the caught exception, for the matcher.
template <class E>
std::string what_of(const E& error) {
  static_assert(
      requires { error.what(); }, "CHECK_THROWS_MATCHES needs an exception type with what()");
  return std::string(error.what());
}

// What CHECK_THROWS_MATCHES saw: `caught` when an exception of the type came, with its
// message; `seen` the other exception, empty for none.
struct ThrownSeen {
  bool caught = false;
  std::string message;
  std::string seen;
};

FailedCheck throws_matches_failed(bool fatal, const char* check_text, SourceSite site,
                                  const char* type, const ThrownSeen& thrown,
                                  const std::string& expected, const std::string& threw);

template <class M>
FailedCheck judge_thrown(bool fatal, const char* check_text, SourceSite site, const char* type,
                         const ThrownSeen& thrown, const M& matcher) {
  static_assert(Matcher<M, std::string>,
                "CHECK_THROWS_MATCHES needs a text or a matcher of std::string");
  bool held = false;
  std::string threw;
  if (thrown.caught) {
    threw = exception_escaping([&] { held = static_cast<bool>(matcher.match(thrown.message)); });
    if (held && threw.empty()) [[likely]]
      return {};
  }
  return throws_matches_failed(fatal, check_text, site, type, thrown, description_of(matcher),
                               threw);
}

}  // namespace testrun::detail
