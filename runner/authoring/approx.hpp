#pragma once

#include <string>
#include <type_traits>

#include "runner/authoring/value_printer.hpp"

namespace testrun {

// A floating-point value that compares equal to any number within its tolerance, on
// either side of == and !=:
//   CHECK(mean(values) == testrun::approx(0.3).epsilon(1e-6));
// Two numbers are equal when they are the same, or when they differ by at most the margin
// (absolute) or by at most epsilon times the larger of the two magnitudes (relative). The
// default is a relative epsilon of 100 units of double's last place (100 * 2^-52, about
// 2.2e-14) and no margin: near zero only a margin lets a value pass for 0. NaN equals
// nothing.
class Approx {
 public:
  static constexpr double DEFAULT_EPSILON = 100 * 2.220446049250313e-16;

  explicit Approx(double value) : value_(value) {}

  // The relative tolerance, a fraction of the larger magnitude (0.01 for one percent).
  Approx epsilon(double relative) const {
    Approx copy = *this;
    copy.epsilon_ = relative;
    return copy;
  }
  // The absolute tolerance.
  Approx margin(double absolute) const {
    Approx copy = *this;
    copy.margin_ = absolute;
    return copy;
  }

  double value() const { return value_; }
  double epsilon_value() const { return epsilon_; }
  double margin_value() const { return margin_; }
  bool matches(double other) const;

  // Also the reversed order and != (the language rewrites them from this one).
  template <class T>
  requires std::is_arithmetic_v<T>
  friend bool operator==(const Approx& approx, T other) {
    return approx.matches(static_cast<double>(other));
  }

 private:
  double value_;
  double epsilon_ = DEFAULT_EPSILON;
  double margin_ = 0.0;
};

template <class T>
requires std::is_arithmetic_v<T> Approx approx(T value) {
  return Approx(static_cast<double>(value));
}

namespace detail {
std::string print_approx(const Approx& approx);
}  // namespace detail

// "approx(0.5)", with the tolerances that differ from the default.
template <>
struct ValuePrinter<Approx> {
  static std::string print(const Approx& approx) { return detail::print_approx(approx); }
};

}  // namespace testrun
