#pragma once

#include <string>

namespace testrun {

// The source form of a mangled C++ name, a function's symbol or a type's name as
// std::type_info gives it; `name` itself when it is none (a C function's symbol, say).
std::string demangle(const char* name);

}  // namespace testrun
