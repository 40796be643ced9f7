#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "runner/authoring/value_printer.hpp"
#include "runner/execution/abort.hpp"

namespace testrun::detail {

// What a check saw: whether it held and, for a comparison, both operands as text (made only
// when the check fails).
struct CheckResult {
  bool passed = true;
  bool compared = false;
  std::string left;
  std::string right;
};

template <class T>
concept PlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <class L, class R>
CheckResult compared(bool passed, const L& left, const R& right) {
  if (passed)
    return {};
  return {false, true, print_value(left), print_value(right)};
}

// The left operand of a check's expression, caught by `Decomposer{} <= expression`; the
// comparison after it is taken here so that both values can be shown. Integers of mixed
// signedness compare by value, as a reader of the check expects.
template <class L>
struct Operand {
  const L& value;

#define TESTRUN_DETAIL_COMPARISON(op, safe)                             \
  template <class R>                                                    \
  CheckResult operator op(const R& right)&& {                           \
    if constexpr (PlainInteger<L> && PlainInteger<R>) {                 \
      return compared(std::safe(value, right), value, right);           \
    } else {                                                            \
      return compared(static_cast<bool>(value op right), value, right); \
    }                                                                   \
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

// A check without a comparison holds when its value is true.
template <class L>
CheckResult to_result(Operand<L>&& operand) {
  return {static_cast<bool>(operand.value), false, {}, {}};
}
inline CheckResult to_result(CheckResult&& result) {
  return std::move(result);
}

// Reports a failed check at `site`: a fatal one ends the test as an abort does; a
// non-fatal one writes its message into the test's output at once and fails the test when
// its body ends (on a thread that runs no macro-registered body it acts as a fatal one).
void check_failed(bool fatal, const char* check_text, const CheckResult& result, SourceSite site);

// Throws-checks: what was seen instead of the expected exception.
std::string current_exception_text();
void throws_failed(bool fatal, const char* check_text, const char* expected_type,
                   const std::string& seen, SourceSite site);
void nothrow_failed(bool fatal, const char* check_text, const std::string& seen, SourceSite site);

}  // namespace testrun::detail
