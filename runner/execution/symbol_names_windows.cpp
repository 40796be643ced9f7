#include "runner/execution/symbol_names.hpp"

namespace testrun {

// Executables built here carry no symbol table that the system can query without a
// debugging library; frames are shown by module and offset instead.
std::string function_name_at(const void*) {
  return {};
}

}  // namespace testrun
