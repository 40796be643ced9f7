#include "runner/authoring/approx.hpp"

#include <algorithm>
#include <cmath>

namespace testrun {

bool Approx::matches(double other) const {
  if (std::isnan(other) || std::isnan(value_))
    return false;
  // Exact first: infinities of one sign are equal, and their difference would be NaN.
  if (!(other < value_) && !(other > value_))
    return true;
  // An infinity equals only itself: no tolerance is as large as the distance to it.
  if (std::isinf(other) || std::isinf(value_))
    return false;
  const double difference = std::fabs(other - value_);
  if (difference <= margin_)
    return true;
  return difference <= epsilon_ * std::max(std::fabs(other), std::fabs(value_));
}

namespace detail {

std::string print_approx(const Approx& approx) {
  std::string out = "approx(" + print_double(approx.value());
  if (approx.epsilon_value() != Approx::DEFAULT_EPSILON)
    out += ", epsilon " + print_double(approx.epsilon_value());
  if (approx.margin_value() != 0.0)
    out += ", margin " + print_double(approx.margin_value());
  return out + ")";
}

}  // namespace detail
}  // namespace testrun
