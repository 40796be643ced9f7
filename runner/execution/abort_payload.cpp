/*
 * Sorts a caught exception into an AbortPayload by rethrowing it through a chain of catch clauses,
 * and gives a payload without text a fixed wording.
 */
#include "runner/execution/abort_payload.hpp"

#include <cxxabi.h>

#include <stdexcept>
#include <typeinfo>

#include "runner/execution/abort.hpp"
#include "runner/execution/demangle.hpp"

namespace testrun {
namespace {

std::string current_exception_type_name() {
  // Null when no exception is being handled, so the call belongs inside a catch block.
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr)
    return "unknown type";
  return demangle(type->name());
}

}  // namespace

AbortPayload payload_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TestAbort& abort) {
    // A copy, so the exception stays intact for other holders of the pointer.
    return abort.payload();
  } catch (const std::exception& e) {
    return AbortPayload{std::string(e.what()), "std::exception"};
  } catch (...) {
    return AbortPayload{std::nullopt, "exception of type " + current_exception_type_name()};
  }
}

std::string payload_text(const AbortPayload& payload) {
  return payload.text ? *payload.text : std::string("non-text abort payload");
}

}  // namespace testrun
