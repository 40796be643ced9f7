#pragma once

#include <utility>
#include <variant>

#include "tests/step_error.hpp"

namespace testrun {

// The value of a step, or the error that stopped it.
template <typename T>
class StepResult {
 public:
  StepResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  StepResult(StepError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const StepError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, StepError> state_;
};

}  // namespace testrun
