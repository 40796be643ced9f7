// The `main` of the library testrun::main: runs the tests the macros registered.
#include "runner/authoring/test_registry.hpp"
#include "runner/entry/run_suite.hpp"

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, testrun::registered_tests());
}
