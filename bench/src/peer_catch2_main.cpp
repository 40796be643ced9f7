// Catch2's own main, compiled once for every generated Catch2 program.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
