#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runner/authoring/value_printer.hpp"
#include "runner/execution/abort.hpp"

// The debugger trap of TESTRUN_BREAK_ON_FAILURE, an instruction in the check's own
// function, so that a debugger stops on the check's line.
#if defined(_MSC_VER)
#define TESTRUN_DETAIL_TRAP() __debugbreak()
#elif defined(__i386__) || defined(__x86_64__)
#define TESTRUN_DETAIL_TRAP() __asm__ volatile("int3")
#elif defined(__aarch64__)
#define TESTRUN_DETAIL_TRAP() __asm__ volatile("brk #0xf000")
#else
#define TESTRUN_DETAIL_TRAP() ::testrun::detail::raise_trap()
#endif

namespace testrun::detail {

template <class T>
concept PlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

// A comparison a check saw: whether it held, and both operands, which live as long as the
// check's expression. Holds no text, so that a check that passes builds none.
template <class L, class R>
struct Comparison {
  bool passed;
  const L& left;
  const R& right;
};

// The left operand of a check's expression, caught by `Decomposer{} <= expression`; the
// comparison after it is taken here so that both values can be shown. Integers of mixed
// signedness compare by value, as a reader of the check expects.
template <class L>
struct Operand {
  const L& value;

#define TESTRUN_DETAIL_COMPARISON(op, safe)                     \
  template <class R>                                            \
  Comparison<L, R> operator op(const R& right)&& {              \
    if constexpr (PlainInteger<L> && PlainInteger<R>) {         \
      return {std::safe(value, right), value, right};           \
    } else {                                                    \
      return {static_cast<bool>(value op right), value, right}; \
    }                                                           \
  }
  TESTRUN_DETAIL_COMPARISON(==, cmp_equal)
  TESTRUN_DETAIL_COMPARISON(!=, cmp_not_equal)
  TESTRUN_DETAIL_COMPARISON(<, cmp_less)
  TESTRUN_DETAIL_COMPARISON(<=, cmp_less_equal)
  TESTRUN_DETAIL_COMPARISON(>, cmp_greater)
  TESTRUN_DETAIL_COMPARISON(>=, cmp_greater_equal)
#undef TESTRUN_DETAIL_COMPARISON
};

struct Decomposer {
  template <class L>
  Operand<L> operator<=(const L& value) const {
    return {value};
  }
};

// A check that failed, with its whole message, made while its operands still live; the
// macro reports it after the debugger trap (TESTRUN_BREAK_ON_FAILURE), so that a debugger
// stops on the check's own line. Empty, and false, for a check that held.
struct FailedCheck {
  std::string message;
  bool fatal = false;
  SourceSite site;

  explicit operator bool() const { return !message.empty(); }
  // A fatal check ends the test as an abort does; a non-fatal one writes its message into
  // the test's output at once and fails the test when its body ends (on a thread that runs
  // no macro-registered body, such as a helper thread, it acts as a fatal one: that thread
  // ends).
  void report() const;
};

// The message of a failed check: the check's text, "failed", the operands' lines (none for
// a check without a comparison) and the lines of its context (INFO, CAPTURE, the section).
FailedCheck check_failed(bool fatal, const char* check_text, SourceSite site,
                         const std::string* left, const std::string* right);

// Evaluated in the check's own expression, so that the operands still live when they are
// printed.
template <class L>
FailedCheck evaluate(bool fatal, const char* check_text, SourceSite site, Operand<L>&& operand) {
  if (!static_cast<bool>(operand.value)) [[unlikely]]
    return check_failed(fatal, check_text, site, nullptr, nullptr);
  return {};
}

template <class L, class R>
FailedCheck evaluate(bool fatal, const char* check_text, SourceSite site, Comparison<L, R>&& seen) {
  if (!seen.passed) [[unlikely]] {
    const std::string left = print_value(seen.left);
    const std::string right = print_value(seen.right);
    return check_failed(fatal, check_text, site, &left, &right);
  }
  return {};
}

// Whether a failing check traps for a debugger first (TESTRUN_BREAK_ON_FAILURE).
bool break_on_failure();
// The trap, for systems without an instruction for it: raises SIGTRAP.
void raise_trap();

// Throws-checks: what was seen instead of the expected exception.
std::string current_exception_text();
FailedCheck throws_failed(bool fatal, const char* check_text, const char* expected_type,
                          const std::string& seen, SourceSite site);
FailedCheck nothrow_failed(bool fatal, const char* check_text, const std::string& seen,
                           SourceSite site);

// CHECK_THROWS_AS and CHECK_NOTHROW: runs `expression` and returns what escaped it, empty
// for nothing. An abort from inside (a failing REQUIRE) and the unwinding of pthread_exit
// or a cancellation go through.
std::string exception_escaping(void (*run)(void*), void* expression);
template <class F>
std::string exception_escaping(F&& expression) {
  return exception_escaping([](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); },
                            static_cast<void*>(&expression));
}

// CHECK_THROWS and CHECK_THROWS_WITH: runs `expression` and judges what it threw; with
// `wanted`, the exception's what() must contain it. An abort from inside (a failing
// REQUIRE) goes through.
FailedCheck check_throws(bool fatal, const char* check_text, SourceSite site,
                         const std::string_view* wanted, void (*run)(void*), void* expression);
template <class F>
FailedCheck check_throws(bool fatal, const char* check_text, SourceSite site,
                         const std::string_view* wanted, F&& expression) {
  return check_throws(
      fatal, check_text, site, wanted, [](void* f) { (*static_cast<F*>(f))(); },
      static_cast<void*>(&expression));
}

// FAIL: the message with the context lines, as an abort.
[[noreturn]] void fail_test(std::string_view message, SourceSite site);

// SKIP: ends the macro-registered body on the calling thread at once; the test is reported
// as ignored with `reason` (unless a check of it had already failed).
[[noreturn]] void skip_test(std::string reason, SourceSite site);

}  // namespace testrun::detail
