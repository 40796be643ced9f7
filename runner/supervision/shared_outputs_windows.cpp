#include "runner/supervision/shared_outputs.hpp"

namespace testrun {

// Runs on Windows are unsupervised: nothing is shared.
std::unique_ptr<SharedOutputs> SharedOutputs::open(std::atomic<std::uint64_t>&) {
  return nullptr;
}

SharedOutputs::~SharedOutputs() = default;

std::optional<OutputPlace> SharedOutputs::keep(std::string_view) {
  return std::nullopt;
}

std::optional<OutputPlace> SharedOutputs::keep(const PageBuffer&) {
  return std::nullopt;
}

std::string SharedOutputs::read(const OutputPlace&) const {
  return {};
}

}  // namespace testrun
