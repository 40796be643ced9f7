/*
 * Checks how the warn and critical time limits of the test kinds are read from settings and
 * applied to a test's run time. Settings maps are turned into snapshots and passed to
 * load_time_limits, and the outcome is compared either with whole TimeLimitSettings or with the
 * exact error text. The two tables hold input that loads and input that is refused; the last two
 * tests take loaded limits on to limits_for, reaches_warn and reaches_critical. No state is shared
 * between cases, since each builds its own snapshot.
 */
#include "runner/core/time_limits.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace testrun {
namespace {

using std::chrono::milliseconds;
using Settings = std::map<std::string, std::string, std::less<>>;

// Owned strings, because they serve as keys of the Settings maps in the tables below.
const std::string UNIT(TIME_UNIT_SETTING);
const std::string INTEGRATION(TIME_INTEGRATION_SETTING);
const std::string DOC(TIME_DOC_SETTING);

// What a unit test gets when its setting is absent: warn at 50 ms, critical at 100 ms.
const KindTimeLimits UNIT_DEFAULT{milliseconds(50), milliseconds(100)};

// The environment is fixed to the given map, so a case sets just what it names and an empty map
// stands for no settings.
SettingsSnapshot snapshot_of(const Settings& settings) {
  return SettingsSnapshot::read(Environment::fixed(settings));
}

// Limits that are expected to load.
TimeLimitSettings loaded(bool enforce, const Settings& settings) {
  const auto limits = load_time_limits(enforce, snapshot_of(settings));
  // The message is streamed only when the check fails, so error() is not asked for on a successful
  // load. EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(limits.ok()) << limits.error().message;
  // After a failed load the caller gets default limits, so value() is not called on an error and
  // the test goes on to report its own mismatch.
  return limits.ok() ? limits.value() : TimeLimitSettings{};
}
// Integration and doc tests share these defaults: warn at 500 ms, critical at 1000 ms.
const KindTimeLimits OTHER_DEFAULT{milliseconds(500), milliseconds(1000)};

// Settings that must load, with the complete result. Kinds that a case does not set are listed
// with their defaults, so a setting that leaks into another kind shows up.
struct AcceptedLimits {
  Settings settings;
  TimeLimitSettings expected;
};

// Values stand in brackets so that an empty one or a leading space can be seen in a failure
// message. Settings is an alias of a standard map, so the overloads below call this one directly.
void PrintTo(const Settings& settings, std::ostream* os) {
  for (const auto& [name, value] : settings)
    *os << name << "=[" << value << "] ";
}
// GoogleTest finds this by the argument's type and uses it to describe the parameter of a failing
// case.
void PrintTo(const AcceptedLimits& c, std::ostream* os) {
  PrintTo(c.settings, os);
}

class AcceptedLimitsTable : public testing::TestWithParam<AcceptedLimits> {};

// Loads with enforce on, which is why each expected value in the table ends in true.
TEST_P(AcceptedLimitsTable, LoadsLimits) {
  EXPECT_EQ(loaded(true, GetParam().settings), GetParam().expected);
}

// Pairs are written warn,critical in milliseconds; a plus sign, leading zeros, equal limits and
// 0,0 are all accepted. At the upper edge, 9223372036854 ms is 9223372036854000000 ns and still
// fits a signed 64-bit count, while one millisecond more does not and becomes Duration::max(). The
// largest unsigned 64-bit number, 18446744073709551615, still parses and is capped the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedLimitsTable,
    testing::Values(
        AcceptedLimits{{}, {UNIT_DEFAULT, OTHER_DEFAULT, OTHER_DEFAULT, true}},
        AcceptedLimits{
            {{UNIT, "500,2000"}},
            {{milliseconds(500), milliseconds(2000)}, OTHER_DEFAULT, OTHER_DEFAULT, true}},
        AcceptedLimits{
            {{INTEGRATION, "+500,+2000"}},
            {UNIT_DEFAULT, {milliseconds(500), milliseconds(2000)}, OTHER_DEFAULT, true}},
        AcceptedLimits{{{DOC, "1000,1000"}, {UNIT, "0,0"}},
                       {{}, OTHER_DEFAULT, {milliseconds(1000), milliseconds(1000)}, true}},
        AcceptedLimits{{{INTEGRATION, "0007,08"}},
                       {UNIT_DEFAULT, {milliseconds(7), milliseconds(8)}, OTHER_DEFAULT, true}},
        // Not valid UTF-8: read as absent.
        AcceptedLimits{{{INTEGRATION, "\xFF,1"}},
                       {UNIT_DEFAULT, OTHER_DEFAULT, OTHER_DEFAULT, true}},
        // Beyond what nanoseconds hold: the longest duration rather than a wrapped one.
        AcceptedLimits{
            {{UNIT, "9223372036854,9223372036855"}},
            {{milliseconds(9223372036854), Duration::max()}, OTHER_DEFAULT, OTHER_DEFAULT, true}},
        AcceptedLimits{{{UNIT, "18446744073709551615,18446744073709551615"}},
                       {{Duration::max(), Duration::max()}, OTHER_DEFAULT, OTHER_DEFAULT, true}}));

// No setting takes part: with an empty map the flag comes back as it was passed in.
TEST(TimeLimits, EnforceIsTheCallersFlag) {
  EXPECT_FALSE(loaded(false, {}).enforce);
  EXPECT_TRUE(loaded(true, {}).enforce);
}

// Settings that must be refused, with the full error text, including the variable's name and the
// offending part where the message quotes them.
struct RejectedLimits {
  Settings settings;
  std::string message;
};

void PrintTo(const RejectedLimits& c, std::ostream* os) {
  PrintTo(c.settings, os);
}

class RejectedLimitsTable : public testing::TestWithParam<RejectedLimits> {};

// The ASSERT ends the case before error() is read from a load that succeeded. The site must lie in
// the loader's own source, not in this test.
TEST_P(RejectedLimitsTable, IsTheErrorWithWhereItWasFound) {
  const auto limits = load_time_limits(false, snapshot_of(GetParam().settings));
  ASSERT_FALSE(limits.ok());
  EXPECT_EQ(limits.error().message, GetParam().message);
  EXPECT_EQ(std::string(limits.error().site.file_name()), "runner/core/time_limits.cpp");
}

// The split is at the first comma, so "500,1,000" gives 500 and "1,000", and the second is refused
// as a number. Spaces and minus signs are not accepted, and an empty value counts as present but
// malformed. Within a pair the first number is checked first: "x,-y" reports x.
// 18446744073709551616 is one past the unsigned 64-bit range and is an error, not a capped
// duration.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedLimitsTable,
    testing::Values(
        RejectedLimits{{{UNIT, "2000,500"}},
                       "Test execution warn time should be less or equal to the critical time"},
        RejectedLimits{{{INTEGRATION, "500"}},
                       "Duration variable TESTRUN_TIME_INTEGRATION expected to have 2 numbers "
                       "separated by comma, but got 500"},
        RejectedLimits{{{DOC, ""}},
                       "Duration variable TESTRUN_TIME_DOC expected to have 2 numbers separated by "
                       "comma, but got "},
        RejectedLimits{{{UNIT, "500,1,000"}},
                       "Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, "
                       "but got 1,000"},
        RejectedLimits{{{UNIT, " 500,1000"}},
                       "Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, "
                       "but got  500"},
        RejectedLimits{{{UNIT, "-1,5"}},
                       "Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, "
                       "but got -1"},
        RejectedLimits{{{UNIT, ",5"}},
                       "Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, "
                       "but got "},
        RejectedLimits{{{DOC, "5,x"}},
                       "Duration value in variable TESTRUN_TIME_DOC is expected to be a number, "
                       "but got x"},
        RejectedLimits{{{DOC, "x,-y"}},
                       "Duration value in variable TESTRUN_TIME_DOC is expected to be a number, "
                       "but got x"},
        RejectedLimits{{{INTEGRATION, "18446744073709551616,1"}},
                       "Duration value in variable TESTRUN_TIME_INTEGRATION is expected to be a "
                       "number, but got 18446744073709551616"},
        // The first bad setting in the order unit, integration, doc is the one reported.
        RejectedLimits{{{UNIT, "bad"}, {INTEGRATION, "2,1"}, {DOC, "x"}},
                       "Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated "
                       "by comma, but got bad"},
        RejectedLimits{{{INTEGRATION, "2,1"}, {DOC, "x"}},
                       "Test execution warn time should be less or equal to the critical time"},
        RejectedLimits{{{UNIT, "1,2"}, {DOC, "x"}},
                       "Duration variable TESTRUN_TIME_DOC expected to have 2 numbers separated by "
                       "comma, but got x"}));

// Only the kind is set, as the limits are chosen by it; the other fields keep their defaults.
TestDescriptor of_kind(TestKind kind) {
  TestDescriptor test;
  test.kind = kind;
  return test;
}

TEST(TimeLimits, UnknownKindHasFixedLimitsFromTheNoticeTime) {
  // Six different numbers, so that a swapped kind or a swapped warn and critical value cannot pass
  // unnoticed.
  const TimeLimitSettings settings =
      loaded(false, {{UNIT, "1,2"}, {INTEGRATION, "3,4"}, {DOC, "5,6"}});
  EXPECT_EQ(limits_for(settings, TestKind::Unit),
            (KindTimeLimits{milliseconds(1), milliseconds(2)}));
  EXPECT_EQ(limits_for(settings, TestKind::Integration),
            (KindTimeLimits{milliseconds(3), milliseconds(4)}));
  EXPECT_EQ(limits_for(settings, TestKind::Doc),
            (KindTimeLimits{milliseconds(5), milliseconds(6)}));
  // None of the three settings reaches this kind: it keeps 60 s and 120 s although the others were
  // changed.
  EXPECT_EQ(limits_for(settings, TestKind::Unknown),
            (KindTimeLimits{std::chrono::seconds(60), std::chrono::seconds(120)}));
}

TEST(TimeLimits, ThresholdsAreReachedAtTheLimitItself) {
  const TimeLimitSettings settings = loaded(true, {});
  const TestDescriptor integration = of_kind(TestKind::Integration);
  const TestDescriptor unknown = of_kind(TestKind::Unknown);
  // The smallest step a Duration can take, used to test right below a limit.
  const Duration one_ns(1);

  // A limit is inclusive: 500 ms less one nanosecond does not warn, exactly 500 ms does.
  EXPECT_FALSE(reaches_warn(settings, integration, milliseconds(500) - one_ns));
  EXPECT_TRUE(reaches_warn(settings, integration, milliseconds(500)));
  EXPECT_FALSE(reaches_critical(settings, integration, milliseconds(999)));
  EXPECT_TRUE(reaches_critical(settings, integration, milliseconds(1000)));

  EXPECT_FALSE(reaches_warn(settings, unknown, std::chrono::seconds(60) - one_ns));
  EXPECT_TRUE(reaches_warn(settings, unknown, std::chrono::seconds(60)));
  EXPECT_FALSE(reaches_critical(settings, unknown, std::chrono::seconds(120) - one_ns));
  EXPECT_TRUE(reaches_critical(settings, unknown, std::chrono::seconds(120)));

  // The unit default applies here, so 100 ms is critical for this kind though it is far below the
  // integration warn time.
  EXPECT_TRUE(reaches_critical(settings, of_kind(TestKind::Unit), milliseconds(100)));
  EXPECT_FALSE(reaches_critical(settings, of_kind(TestKind::Unit), milliseconds(99)));
}

}  // namespace
}  // namespace testrun
