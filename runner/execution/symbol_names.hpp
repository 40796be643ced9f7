#pragma once

#include <string>

namespace testrun {

// The demangled name of the function that holds `address`, or empty when none is known.
// Looks in the dynamic symbols first, then in the full symbol table of the executable or
// library that holds the address (read once per file), so that functions with internal
// linkage, lambdas and an executable's unexported code have names too.
std::string function_name_at(const void* address);

}  // namespace testrun
