// The `main` of the library testrun::main: runs the tests the macros registered, by the
// C++ conventions unless the suite asked otherwise (main_settings.hpp).
#include "runner/authoring/main_settings.hpp"
#include "runner/authoring/test_registry.hpp"
#include "runner/entry/run_suite.hpp"

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, testrun::registered_tests(), testrun::main_run_settings());
}
