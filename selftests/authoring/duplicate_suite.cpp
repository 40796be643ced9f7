// A name the checks suite registers too: the suite built from both ends before it runs.
#include "runner/testrun.hpp"

TEST("checks::hold") {}
