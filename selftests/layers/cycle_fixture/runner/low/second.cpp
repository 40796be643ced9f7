#include "runner/low/second.hpp"
#include "runner/low/first.hpp"
