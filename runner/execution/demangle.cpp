/*
 * Asks the C++ ABI library for the source form and frees the buffer it allocates once the result
 * is copied.
 */
#include "runner/execution/demangle.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace testrun {

std::string demangle(const char* name) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

}  // namespace testrun
