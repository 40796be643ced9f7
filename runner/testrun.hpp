#pragma once

// The one header a suite includes: registration macros, checks, matchers, approximate numbers,
// failure context, sections, death checks, fixtures, tables, typed tests, benchmarks,
// value printing and the suite entry. The short macro names (TEST, CHECK, ...) are
// defined unless TESTRUN_NO_SHORT_NAMES is defined before the include; the TESTRUN_ names
// always are.
#include "runner/authoring/approx.hpp"
#include "runner/authoring/check_macros.hpp"
#include "runner/authoring/main_settings.hpp"
#include "runner/authoring/matchers.hpp"
#include "runner/authoring/registration.hpp"
#include "runner/authoring/test_option.hpp"
#include "runner/authoring/test_registry.hpp"
#include "runner/authoring/value_printer.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/entry/run_suite.hpp"
#include "runner/execution/abort.hpp"
#include "runner/execution/bencher.hpp"

#ifndef TESTRUN_NO_SHORT_NAMES
#define TEST(...) TESTRUN_DETAIL_TEST("TEST", __VA_ARGS__)
#define TEST_F(...) TESTRUN_DETAIL_TEST_F("TEST_F", __VA_ARGS__)
#define TEST_EACH(...) TESTRUN_DETAIL_TEST_EACH("TEST_EACH", __VA_ARGS__)
#define TEST_TYPES(...) TESTRUN_DETAIL_TEST_TYPES("TEST_TYPES", __VA_ARGS__)
#define BENCH(...) TESTRUN_DETAIL_BENCH("BENCH", __VA_ARGS__)
#define CHECK TESTRUN_CHECK
#define REQUIRE TESTRUN_REQUIRE
#define CHECK_THROWS_AS TESTRUN_CHECK_THROWS_AS
#define REQUIRE_THROWS_AS TESTRUN_REQUIRE_THROWS_AS
#define CHECK_NOTHROW TESTRUN_CHECK_NOTHROW
#define REQUIRE_NOTHROW TESTRUN_REQUIRE_NOTHROW
#define CHECK_THROWS TESTRUN_CHECK_THROWS
#define REQUIRE_THROWS TESTRUN_REQUIRE_THROWS
#define CHECK_THROWS_WITH TESTRUN_CHECK_THROWS_WITH
#define REQUIRE_THROWS_WITH TESTRUN_REQUIRE_THROWS_WITH
#define CHECK_THAT TESTRUN_CHECK_THAT
#define REQUIRE_THAT TESTRUN_REQUIRE_THAT
#define CHECK_THROWS_MATCHES TESTRUN_CHECK_THROWS_MATCHES
#define REQUIRE_THROWS_MATCHES TESTRUN_REQUIRE_THROWS_MATCHES
#define CHECK_DIES TESTRUN_CHECK_DIES
#define REQUIRE_DIES TESTRUN_REQUIRE_DIES
#define CHECK_DIES_WITH TESTRUN_CHECK_DIES_WITH
#define REQUIRE_DIES_WITH TESTRUN_REQUIRE_DIES_WITH
#define FAIL TESTRUN_FAIL
#define SKIP TESTRUN_SKIP
#define INFO TESTRUN_INFO
#define CAPTURE TESTRUN_CAPTURE
#define SECTION TESTRUN_SECTION
#endif
