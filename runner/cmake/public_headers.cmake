# The headers a suite includes, relative to the runner folder: the authoring header
# testrun.hpp and what it brings (macros, checks, value printing, benchmarks), describing
# tests, aborting with a message, the thread helper that keeps capture, the suite entry,
# and what those include. Everything else is the frame's inside and may change without
# notice. The package installs exactly these; the self-test runner_public_headers checks
# that the list is closed under includes.
set(TESTRUN_PUBLIC_HEADERS
    testrun.hpp
    authoring/approx.hpp
    authoring/check.hpp
    authoring/check_context.hpp
    authoring/check_macros.hpp
    authoring/check_that.hpp
    authoring/dies.hpp
    authoring/main_settings.hpp
    authoring/matchers.hpp
    authoring/registration.hpp
    authoring/section_scope.hpp
    authoring/test_option.hpp
    authoring/test_registry.hpp
    authoring/value_printer.hpp
    core/conventions.hpp
    core/duration.hpp
    core/environment.hpp
    core/exit_status.hpp
    core/expected.hpp
    core/settings_snapshot.hpp
    core/test_descriptor.hpp
    core/time_limits.hpp
    entry/run_suite.hpp
    execution/abort.hpp
    execution/bencher.hpp
    execution/capture.hpp
    execution/run_settings.hpp
    execution/thread_helper.hpp)
