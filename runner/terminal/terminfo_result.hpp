#pragma once

#include <string>
#include <utility>
#include <variant>

namespace testrun {

// Why reading or expanding a terminal description failed, as a text.
struct TerminfoFailure {
  std::string text;
};

// A value or the failure text that replaced it.
template <typename T>
class TerminfoResult {
 public:
  TerminfoResult(T value) : state_(std::move(value)) {}
  TerminfoResult(TerminfoFailure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only valid when ok().
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Only valid when !ok().
  const std::string& failure() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, TerminfoFailure> state_;
};

}  // namespace testrun
