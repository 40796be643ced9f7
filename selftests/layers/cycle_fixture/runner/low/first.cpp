// Uses the second file, whose source uses this one back: the check must refuse the cycle
// although no header includes another.
#include "runner/low/first.hpp"
#include "runner/low/second.hpp"
