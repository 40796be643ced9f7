#include "runner/execution/demangle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

namespace testrun {
namespace {

TEST(DemangleTest, GivesTheSourceFormOrTheNameItself) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      // Backtraces demangle function symbols.
      {"_ZN7testrun8demangleEPKc", "testrun::demangle(char const*)"},
      {"_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()() const"},
      // Abort payloads demangle type_info names.
      {typeid(std::runtime_error).name(), "std::runtime_error"},
      {typeid(int).name(), "int"},
      // What is no mangled name comes back unchanged: a C symbol, a cut-off mangling.
      {"main", "main"},
      {"_ZN7testrun", "_ZN7testrun"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(demangle(c.name), c.expected) << "name: " << c.name;
}

}  // namespace
}  // namespace testrun
