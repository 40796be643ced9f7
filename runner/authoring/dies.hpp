#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "runner/authoring/check.hpp"
#include "runner/authoring/check_that.hpp"
#include "runner/authoring/matchers.hpp"

namespace testrun::detail {

// What CHECK_DIES_WITH asks of the statement's standard error: a matcher of std::string,
// seen through two functions. `match` says whether it held and, in `threw`, what the
// matcher threw; `describe` is never at a loss for words (description_of).
struct StderrMatcher {
  const void* matcher;
  bool (*match)(const void* matcher, const std::string& text, std::string& threw);
  std::string (*describe)(const void* matcher);
};

// CHECK_DIES: runs `statement` in a child process, a new run of the suite's own program
// that executes this test alone, unsupervised, without capture, and in it only this
// statement (the test's statements of this kind are counted in the order the test reaches
// them, passes of its sections included, so the child finds the same one). The check holds
// when the statement ends that process: a signal, or an exit with a status other than 0,
// as the child's notes through a pipe of its own and its status tell it. With `wanted`,
// what the statement wrote to standard error must match too. In that child, this is where
// the statement runs, and the other such statements pass.
FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, void (*run)(void*),
                       void* statement, const StderrMatcher* wanted);
template <class F>
FailedCheck check_dies(bool fatal, const char* check_text, SourceSite site, F&& statement) {
  return check_dies(
      fatal, check_text, site, [](void* f) { (*static_cast<F*>(f))(); },
      static_cast<void*>(&statement), nullptr);
}

// CHECK_DIES_WITH: a text is contains(text).
template <class F, class M>
FailedCheck check_dies_with(bool fatal, const char* check_text, SourceSite site, F&& statement,
                            const M& matcher) {
  if constexpr (Text<M>) {
    return check_dies_with(fatal, check_text, site, statement, contains(matcher));
  } else {
    static_assert(Matcher<M, std::string>,
                  "CHECK_DIES_WITH needs a text or a matcher of std::string");
    const StderrMatcher erased{
        &matcher,
        [](const void* m, const std::string& text, std::string& threw) -> bool {
          bool held = false;
          threw = exception_escaping(
              [&] { held = static_cast<bool>(static_cast<const M*>(m)->match(text)); });
          return held && threw.empty();
        },
        [](const void* m) -> std::string { return description_of(*static_cast<const M*>(m)); }};
    return check_dies(
        fatal, check_text, site, [](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); },
        static_cast<void*>(&statement), &erased);
  }
}

}  // namespace testrun::detail
