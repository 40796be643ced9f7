/*
 * Runs the registered checks; the runner's result is the exit status.
 */
#include "runner/entry/run_suite.hpp"
#include "tests/auto_pick_registry.hpp"

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, testrun::auto_pick_registry());
}
