/*
 * Checks how parse_run_options turns arguments and environment settings into one of its outcomes:
 * options to run with, help shown, a refusal, or a malformed setting. resolve() runs it against a
 * fixed environment and captures both output streams, so rows depend on nothing from the real
 * process. Three tables cover the accepted, refused and malformed cases; many rows hold two
 * problems at once to pin down which is found first. Accepted rows start from default options and
 * edit what should differ. The last test repeats the resolution under the C++ conventions.
 */
#include "runner/options/parse_run_options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "describe_options.hpp"
#include "runner/core/settings_snapshot.hpp"
#include "selftests/support/golden_file.hpp"

namespace testrun {
namespace {

using Settings = std::map<std::string, std::string, std::less<>>;

// The setting's presence is what unlocks: a row below shows that even "0" does. A value that is
// not valid UTF-8 leaves the options locked, as a refused row shows.
const Settings UNLOCK{{std::string(EXPERIMENTAL_SETTING), ""}};

// Adds the unlock setting to a row's own settings. emplace leaves an existing key alone, so a row
// that brings its own value for it would keep that value.
Settings unlocked_with(Settings more) {
  more.emplace(std::string(EXPERIMENTAL_SETTING), "");
  return more;
}

// All that one resolution produced: its outcome and whatever it wrote to the two streams, which
// lets tests check that it stayed silent.
struct Resolved {
  RunOptionsOutcome outcome;
  std::string out;
  std::string err;
};

// Takes arguments without the program name and puts one in front. No conventions are passed, so
// the default ones apply; the C++ conventions have a helper of their own in the last test.
Resolved resolve(const std::vector<std::string>& args, const Settings& settings) {
  std::vector<std::string> full{"./suite"};
  full.insert(full.end(), args.begin(), args.end());
  StringSink out;
  StringSink err;
  // The fixed environment holds just the row's settings, so a variable such as NO_COLOR in the
  // shell that starts the tests cannot change a result.
  RunOptionsOutcome outcome =
      parse_run_options(full, SettingsSnapshot::read(Environment::fixed(settings)), out, err);
  return {std::move(outcome), out.text(), err.text()};
}

// Brackets keep empty arguments and spaces visible: "--test-threads" followed by " 4" reads
// "[--test-threads][ 4]".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += "[" + arg + "]";
  }
  return text;
}

// A command line that resolves to options: the expectation edits the defaults.
struct AcceptedCase {
  // Without the program name, which resolve() adds.
  std::vector<std::string> args;
  // The complete environment for the row; a setting that is not listed counts as unset.
  Settings settings;
  // Receives default options and changes just the fields the row should affect, so an empty body
  // claims that everything stays at its default.
  std::function<void(RunOptions&)> expect;
};

// Without this GoogleTest would dump the struct as raw bytes, since it has no printable form.
void PrintTo(const AcceptedCase& c, std::ostream* os) {
  *os << joined(c.args);
}

class AcceptedTable : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTable, ResolvesToOptions) {
  const Resolved resolved = resolve(GetParam().args, GetParam().settings);
  // Stops here when the outcome is another kind, since the options mean nothing then, and shows
  // the message that explains why.
  ASSERT_EQ(resolved.outcome.kind, RunOptionsOutcome::Kind::Run) << resolved.outcome.message;
  RunOptions expected;
  GetParam().expect(expected);
  // Compared as text so that a failure points at the differing line instead of at two opaque
  // structs.
  EXPECT_EQ(selftest::describe(resolved.outcome.options), selftest::describe(expected));
  // The error stream is left unchecked here because the row with --logfile writes a deprecation
  // warning to it; a separate test covers that text.
  EXPECT_EQ(resolved.out, "");
}

// Shortens the threshold tables below, where each pair is a warning time and a critical time.
constexpr auto ms = [](long n) { return std::chrono::milliseconds(n); };

// The switch in its two-argument form. It is used alone where a row is about settings that are
// read only once experimental options are on.
const std::vector<std::string> Z{"-Z", "unstable-options"};
// Puts the switch in front of a row's arguments. -Z takes exactly one value, which comes with it,
// so it cannot swallow the first argument of the row.
std::vector<std::string> with_z(std::vector<std::string> args) {
  args.insert(args.begin(), Z.begin(), Z.end());
  return args;
}

// Rows with several options show which one wins. "-q" alone selects the terse format, but "-q
// --format pretty" expects plain defaults: an explicit format beats the short flag, and the junit
// row shows the same with the order reversed. Counts are read as decimal with an optional plus
// sign, so "+4" gives 4 and "007" gives 7.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedTable,
                         testing::
                             Values(AcceptedCase{{}, {}, [](RunOptions&) {}},
                                    AcceptedCase{
                                        {"-q"},
                                        {},
                                        [](RunOptions& o) { o.format = ReportFormat::Terse; }},
                                    AcceptedCase{
                                        {"-q", "--format", "pretty"}, {}, [](RunOptions&) {}},
                                    AcceptedCase{
                                        {"--format=terse"},
                                        {},
                                        [](RunOptions& o) { o.format = ReportFormat::Terse; }},
                                    AcceptedCase{{"--bench"},
                                                 {},
                                                 [](RunOptions& o) {
                                                   // --bench alone switches tests off. The next row
                                                   // adds --test and expects both kinds to run, while
                                                   // --test alone leaves the defaults as they are.
                                                   o.run_tests = false;
                                                   o.run_benchmarks = true;
                                                 }},
                                    AcceptedCase{{"--bench", "--test"},
                                                 {},
                                                 [](RunOptions& o) { o.run_benchmarks = true; }},
                                    AcceptedCase{{"--test"}, {}, [](RunOptions&) {}},
                                    AcceptedCase{{"--include-ignored"},
                                                 {},
                                                 [](RunOptions& o) {
                                                   // Include adds the ignored tests to the others, a
                                                   // mode separate from the Only that --ignored selects
                                                   // in the next row.
                                                   o.ignored_mode = IgnoredMode::Include;
                                                 }},
                                    AcceptedCase{
                                        {"--ignored"},
                                        {},
                                        [](RunOptions& o) { o.ignored_mode = IgnoredMode::Only; }},
                                    AcceptedCase{{"--test-threads=+4"},
                                                 {},
                                                 [](RunOptions& o) { o.test_threads = 4; }},
                                    AcceptedCase{{"--test-threads", "007"},
                                                 {},
                                                 [](RunOptions& o) { o.test_threads = 7; }},
                                    AcceptedCase{
                                        {"--color", "always"},
                                        {},
                                        [](RunOptions& o) { o.color = ColorMode::Always; }},
                                    AcceptedCase{{"--color=never"},
                                                 {},
                                                 [](RunOptions& o) { o.color = ColorMode::Never; }},
                                    AcceptedCase{{"--color=auto"}, {}, [](RunOptions&) {}},
                                    AcceptedCase{{"a", "--exact", "--skip", "x", "b", "--skip=y",
                                                  "--list", "--show-output"},
                                                 {},
                                                 [](RunOptions& o) {
                                                   // Free arguments become filters in the order given,
                                                   // even with options between them: the "x" after
                                                   // --skip is that option's value, so "b" is the
                                                   // second filter.
                                                   o.filters = {"a", "b"};
                                                   o.filter_exact = true;
                                                   // Separate and inline values of the repeated option
                                                   // end up in one list, in the order given.
                                                   o.skip_filters = {"x", "y"};
                                                   o.list = true;
                                                   o.show_output = true;
                                                 }},
                                    AcceptedCase{{"--logfile", "out.txt"},
                                                 {},
                                                 [](RunOptions& o) { o.log_path = "out.txt"; }},
                                    // No-capture: either spelling, or the setting unless it is
                                    // exactly "0".
                                    AcceptedCase{{"--no-capture"},
                                                 {},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{"--nocapture"},
                                                 {},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{"--nocapture", "--no-capture"},
                                                 {},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{"--no-capture"},
                                                 {{std::string(NOCAPTURE_SETTING), "0"}},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{},
                                                 {{std::string(NOCAPTURE_SETTING), "0"}},
                                                 [](RunOptions&) {}},
                                    AcceptedCase{{},
                                                 {{std::string(NOCAPTURE_SETTING), ""}},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{},
                                                 {{std::string(NOCAPTURE_SETTING), "00"}},
                                                 [](RunOptions& o) { o.no_capture = true; }},
                                    AcceptedCase{{},
                                                 {{std::string(NOCAPTURE_SETTING), "\xFF"}},
                                                 [](RunOptions&) {}},
                                    // Experimental options, unlocked.
                                    AcceptedCase{Z, UNLOCK, [](RunOptions&) {}},
                                    AcceptedCase{Z,
                                                 {{std::string(EXPERIMENTAL_SETTING), "0"}},
                                                 [](RunOptions&) {}},
                                    AcceptedCase{
                                        {"-Zunstable-options", "--format", "json"},
                                        UNLOCK,
                                        [](RunOptions& o) { o.format = ReportFormat::Json; }},
                                    AcceptedCase{
                                        with_z({"--format=junit", "-q"}), UNLOCK,
                                        [](RunOptions& o) { o.format = ReportFormat::Junit; }},
                                    AcceptedCase{with_z({"--fail-fast", "--force-run-in-process",
                                                         "--exclude-should-panic"}),
                                                 UNLOCK,
                                                 [](RunOptions& o) {
                                                   // Three flags but two edits: --force-run-in-process
                                                   // is accepted without changing a field that the
                                                   // comparison shows.
                                                   o.fail_fast = true;
                                                   o.exclude_expected_failures = true;
                                                 }},
                                    AcceptedCase{with_z({"--shuffle"}), UNLOCK,
                                                 [](RunOptions& o) { o.shuffle = true; }},
                                    AcceptedCase{
                                        Z, unlocked_with({{std::string(SHUFFLE_SETTING), "yes"}}),
                                        [](RunOptions& o) { o.shuffle = true; }},
                                    AcceptedCase{
                                        Z, unlocked_with({{std::string(SHUFFLE_SETTING), "0"}}),
                                        [](RunOptions&) {}},
                                    AcceptedCase{
                                        Z,
                                        unlocked_with({{std::string(SHUFFLE_SEED_SETTING), "12"}}),
                                        [](RunOptions& o) { o.shuffle_seed = 12; }},
                                    AcceptedCase{Z,
                                                 unlocked_with({{std::string(SHUFFLE_SEED_SETTING),
                                                                 "\xFF"}}),
                                                 [](RunOptions&) {}},
                                    AcceptedCase{
                                        with_z({"--shuffle-seed", "+18446744073709551615"}),
                                        unlocked_with({{std::string(SHUFFLE_SEED_SETTING),
                                                        "not read"}}),
                                        [](RunOptions& o) {
                                          // The largest 64-bit unsigned value, 2^64 - 1; a refused
                                          // row below uses the next number up. The setting holds
                                          // text that is no number and would be reported as
                                          // malformed if it were read, so this row also proves
                                          // that the option keeps the setting from being looked
                                          // at.
                                          o.shuffle_seed = 18446744073709551615u;
                                        }},
                                    // Shuffle, seed and time-threshold settings are not read while
                                    // locked.
                                    AcceptedCase{{},
                                                 {{std::string(SHUFFLE_SETTING), "1"},
                                                  {std::string(SHUFFLE_SEED_SETTING), "bad"},
                                                  {std::string(TIME_UNIT_SETTING), "bad"}},
                                                 [](RunOptions&) {}},
                                    // Time-threshold settings are read only with --report-time or
                                    // --ensure-time.
                                    AcceptedCase{
                                        Z, unlocked_with({{std::string(TIME_UNIT_SETTING), "bad"}}),
                                        [](RunOptions&) {}},
                                    AcceptedCase{with_z({"--report-time"}), UNLOCK,
                                                 [](RunOptions& o) {
                                                   // The default thresholds for unit, integration and
                                                   // doc tests, in that order. The final false means
                                                   // the limits are not enforced: --report-time turns
                                                   // the measuring on without making slow tests fail.
                                                   o.time_limits =
                                                       TimeLimitSettings{{ms(50), ms(100)},
                                                                         {ms(500), ms(1000)},
                                                                         {ms(500), ms(1000)},
                                                                         false};
                                                 }},
                                    AcceptedCase{
                                        with_z({"--ensure-time"}),
                                        unlocked_with({{std::string(TIME_INTEGRATION_SETTING),
                                                        "200,300"}}),
                                        [](RunOptions& o) {
                                          // The setting "200,300" replaces the integration pair
                                          // alone, and the other two keep their defaults. The
                                          // final true is what --ensure-time adds over
                                          // --report-time.
                                          o.time_limits = TimeLimitSettings{{ms(50), ms(100)},
                                                                            {ms(200), ms(300)},
                                                                            {ms(500), ms(1000)},
                                                                            true};
                                        }}));

// NO_COLOR turns only automatic colour off: an empty value is no wish, an explicit
// --color stands. The shard settings reach the options.
INSTANTIATE_TEST_SUITE_P(
    Settings, AcceptedTable,
    testing::Values(
        AcceptedCase{{}, {{"NO_COLOR", "1"}}, [](RunOptions& o) { o.color = ColorMode::Never; }},
        AcceptedCase{{"--color=auto"},
                     {{"NO_COLOR", "yes"}},
                     [](RunOptions& o) { o.color = ColorMode::Never; }},
        AcceptedCase{{}, {{"NO_COLOR", ""}}, [](RunOptions&) {}},
        AcceptedCase{{"--color=always"},
                     {{"NO_COLOR", "1"}},
                     [](RunOptions& o) { o.color = ColorMode::Always; }},
        AcceptedCase{
            {"--list"}, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}, [](RunOptions& o) {
              o.list = true;
              // The total comes first and the index second, the reverse of how describe() prints
              // them.
              o.shard = TestShard{3, 1};
            }}));

// A test launcher's settings: its JUnit file takes the JUnit report file's place or goes
// beside it, the event stream goes into its outputs folder only when no other record is
// kept, and empty values name nothing.
INSTANTIATE_TEST_SUITE_P(
    Launcher, AcceptedTable,
    testing::Values(
        AcceptedCase{
            {}, {{"XML_OUTPUT_FILE", "x.xml"}}, [](RunOptions& o) { o.junit_file = "x.xml"; }},
        AcceptedCase{{},
                     {{"XML_OUTPUT_FILE", "x.xml"}, {"TESTRUN_JUNIT_FILE", "own-{shard}.xml"}},
                     [](RunOptions& o) {
                       // With no shard settings the placeholder is filled in as shard 0 of 1, so
                       // "own-{shard}.xml" becomes "own-0-of-1.xml".
                       o.junit_file = "own-0-of-1.xml";
                       // The launcher's file is kept beside the suite's own one. In the next row
                       // both settings name the same path and this field stays unset, so that path
                       // is held once. The row after it shows that a "{shard}" in the launcher's
                       // path is left as written.
                       o.launcher_junit_file = "x.xml";
                     }},
        AcceptedCase{{},
                     {{"XML_OUTPUT_FILE", "x.xml"}, {"TESTRUN_JUNIT_FILE", "x.xml"}},
                     [](RunOptions& o) { o.junit_file = "x.xml"; }},
        AcceptedCase{{},
                     {{"XML_OUTPUT_FILE", "{shard}.xml"}},
                     [](RunOptions& o) { o.junit_file = "{shard}.xml"; }},
        AcceptedCase{{}, {{"XML_OUTPUT_FILE", ""}}, [](RunOptions&) {}},
        AcceptedCase{{"a"},
                     {{"TESTBRIDGE_TEST_ONLY", "b"}},
                     [](RunOptions& o) {
                       // The command line's filter and the launcher's are held in separate fields;
                       // neither replaces the other or is merged into it.
                       o.filters = {"a"};
                       o.launcher_filter = "b";
                     }},
        AcceptedCase{{}, {{"TESTBRIDGE_TEST_ONLY", ""}}, [](RunOptions&) {}},
        AcceptedCase{{},
                     {{"TEST_UNDECLARED_OUTPUTS_DIR", "/o"}},
                     [](RunOptions& o) { o.json_file = "/o/testrun_events.json"; }},
        AcceptedCase{{},
                     {{"TEST_UNDECLARED_OUTPUTS_DIR", "/o"}, {"TESTRUN_JSON_FILE", "j"}},
                     [](RunOptions& o) { o.json_file = "j"; }},
        AcceptedCase{{"--logfile", "l"},
                     {{"TEST_UNDECLARED_OUTPUTS_DIR", "/o"}},
                     [](RunOptions& o) { o.log_path = "l"; }},
        AcceptedCase{{}, {{"TEST_UNDECLARED_OUTPUTS_DIR", ""}}, [](RunOptions&) {}},
        AcceptedCase{
            {}, {{"TEST_WARNINGS_OUTPUT_FILE", "w"}}, [](RunOptions& o) { o.warnings_file = "w"; }},
        AcceptedCase{{}, {{"TEST_WARNINGS_OUTPUT_FILE", ""}}, [](RunOptions&) {}}));

// A command line that is refused: the first problem in resolution order is reported.
struct RejectedCase {
  // Several rows carry more than one problem here, and the expected message then tells which check
  // comes first.
  std::vector<std::string> args;
  Settings settings;
  // The whole message, compared exactly and without the "error: " that the probe program puts in
  // front when it prints one.
  std::string message;
};

void PrintTo(const RejectedCase& c, std::ostream* os) {
  *os << joined(c.args);
}

class RejectedTable : public testing::TestWithParam<RejectedCase> {};

// A refusal is handed back in the outcome and nothing is printed, so the caller decides where the
// message goes. This holds even for the row with --logfile, whose warning must not appear once the
// line is refused.
TEST_P(RejectedTable, IsRefusedWithItsMessage) {
  const Resolved resolved = resolve(GetParam().args, GetParam().settings);
  ASSERT_EQ(resolved.outcome.kind, RunOptionsOutcome::Kind::Rejected);
  EXPECT_EQ(resolved.outcome.message, GetParam().message);
  EXPECT_EQ(resolved.out, "");
  EXPECT_EQ(resolved.err, "");
}

// The order of checks is fixed and does not follow the order of typing. "--fail-fast
// --exclude-should-panic" names exclude-should-panic although it stands second, and "--format json
// --color=" reports the colour before the locked format. Moving a check in the resolution changes
// which message these rows get. The seed 18446744073709551616 is 2^64, the first number too large
// for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedTable,
    testing::Values(
        // Cutting failures pass through unchanged, before the help check.
        RejectedCase{{"--fail-fast", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        RejectedCase{{"-h", "-h"}, {}, "Option 'help' given more than once"},
        // The experimental switch.
        RejectedCase{Z,
                     {},
                     "the option `Z` is only accepted when the TESTRUN_EXPERIMENTAL environment "
                     "variable is set"},
        RejectedCase{Z,
                     {{std::string(EXPERIMENTAL_SETTING), "\xFF"}},
                     "the option `Z` is only accepted when the TESTRUN_EXPERIMENTAL environment "
                     "variable is set"},
        RejectedCase{{"-Z", "unstable"}, UNLOCK, "Unrecognized option to `Z`"},
        RejectedCase{{"-Z", ""}, UNLOCK, "Unrecognized option to `Z`"},
        // Gate messages, in step order.
        RejectedCase{{"--fail-fast", "--shuffle"},
                     {},
                     "the flag \"fail-fast\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--fail-fast", "--exclude-should-panic"},
                     {},
                     "the flag \"exclude-should-panic\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--fail-fast", "--force-run-in-process"},
                     {},
                     "the flag \"force-run-in-process\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--ensure-time", "--report-time"},
                     {},
                     "the flag \"report-time\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--shuffle-seed", "x", "--ensure-time"},
                     {},
                     "the flag \"ensure-time\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--shuffle-seed", "1", "--shuffle"},
                     {},
                     "the flag \"shuffle\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--shuffle-seed", "abc"},
                     {},
                     "the option \"shuffle-seed\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--format", "json"},
                     {},
                     "the format \"json\" is accepted only with -Z unstable-options"},
        RejectedCase{{"--format=junit"},
                     {},
                     "the format \"junit\" is accepted only with -Z unstable-options"},
        // Seed values.
        RejectedCase{with_z({"--shuffle-seed", "abc"}), UNLOCK,
                     "argument for --shuffle-seed must be a number (error: invalid digit found in "
                     "string)"},
        RejectedCase{with_z({"--shuffle-seed=18446744073709551616"}), UNLOCK,
                     "argument for --shuffle-seed must be a number (error: number too large to "
                     "fit in target type)"},
        RejectedCase{with_z({"--shuffle-seed="}), UNLOCK,
                     "argument for --shuffle-seed must be a number (error: cannot parse integer "
                     "from empty string)"},
        // Ignored mode.
        RejectedCase{{"--include-ignored", "--ignored", "--test-threads", "0"},
                     {},
                     "the options --include-ignored and --ignored are mutually exclusive"},
        // Thread counts, by the number rules.
        RejectedCase{{"--test-threads", "0", "--color", "x"},
                     {},
                     "argument for --test-threads must not be 0"},
        RejectedCase{{"--test-threads=-1"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: invalid digit found "
                     "in string)"},
        RejectedCase{{"--test-threads="},
                     {},
                     "argument for --test-threads must be a number > 0 (error: cannot parse "
                     "integer from empty string)"},
        RejectedCase{{"--test-threads=+"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: invalid digit found "
                     "in string)"},
        RejectedCase{{"--test-threads=++1"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: invalid digit found "
                     "in string)"},
        RejectedCase{{"--test-threads", " 4"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: invalid digit found "
                     "in string)"},
        RejectedCase{{"--test-threads", "0x10"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: invalid digit found "
                     "in string)"},
        RejectedCase{{"--test-threads", "99999999999999999999"},
                     {},
                     "argument for --test-threads must be a number > 0 (error: number too large to "
                     "fit in target type)"},
        // Colour and format, exact and case-sensitive.
        RejectedCase{{"--color=Always", "--format=xml"},
                     {},
                     "argument for --color must be auto, always, or never (was Always)"},
        RejectedCase{{"--format", "json", "--color="},
                     {},
                     "argument for --color must be auto, always, or never (was )"},
        RejectedCase{{"--format=JSON"},
                     {},
                     "argument for --format must be pretty, terse, json or junit (was JSON)"},
        RejectedCase{with_z({"--format=JSON"}), UNLOCK,
                     "argument for --format must be pretty, terse, json or junit (was JSON)"},
        RejectedCase{{"--logfile", "out.txt", "--color=bad"},
                     {},
                     "argument for --color must be auto, always, or never (was bad)"}));

// Each line holds something that would otherwise be refused or warned about: an unknown format,
// locked options, or --logfile. Help wins over them once the arguments have been cut, whereas a
// cutting failure such as an unknown option still comes before help, as the refused rows show.
TEST(ParseRunOptions, HelpIsShownBeforeAnyValidation) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help", "--format=xml"},
        std::vector<std::string>{"--h", "--fail-fast", "-Z", "x"},
        std::vector<std::string>{"-qh", "--logfile", "log.txt"}}) {
    const Resolved resolved = resolve(args, {});
    EXPECT_EQ(resolved.outcome.kind, RunOptionsOutcome::Kind::HelpShown) << joined(args);
    // The screen goes to the stream passed in, so it can be compared with the same golden text
    // that the help tests use.
    EXPECT_GOLDEN(resolved.out, "help.txt") << joined(args);
    EXPECT_EQ(resolved.err, "") << joined(args);
  }
}

// The warning is held back until the line is accepted, so a refused line yields its error alone.
TEST(ParseRunOptions, LogfileIsWarnedAboutOnlyWhenAccepted) {
  const Resolved accepted = resolve({"--logfile", "out.txt", "--list"}, {});
  ASSERT_EQ(accepted.outcome.kind, RunOptionsOutcome::Kind::Run);
  // Exact text, with no line break at its end.
  EXPECT_EQ(accepted.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(accepted.out, "");

  EXPECT_EQ(resolve({"--list"}, {}).err, "");
  // The colour is checked after --logfile has been seen, and its failure has to suppress the
  // warning.
  EXPECT_EQ(resolve({"--logfile", "out.txt", "--color=bad"}, {}).err, "");
}

// A malformed setting is an outcome of its own, found where the resolution first reads it:
// it hides command-line problems met later, and names the place that found it.
struct MalformedCase {
  // May hold errors of its own; the row then shows that the malformed setting is met first.
  std::vector<std::string> args;
  Settings settings;
  std::string message;
  // The source file whose check found the problem, which tells a bad threshold from a bad seed or
  // shard setting by place as well as by message.
  std::string file;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << joined(c.args);
}

class MalformedTable : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTable, IsReportedWithWhereItWasFound) {
  const Resolved resolved = resolve(GetParam().args, GetParam().settings);
  // setting_error is dereferenced below and belongs to this kind of outcome, so any other kind has
  // to end the test here.
  ASSERT_EQ(resolved.outcome.kind, RunOptionsOutcome::Kind::MalformedSetting)
      << resolved.outcome.message;
  const SettingError& error = *resolved.outcome.setting_error;
  EXPECT_EQ(error.message, GetParam().message);
  // Compared in full, so the recorded site has to carry the path in the same relative form as the
  // rows.
  EXPECT_EQ(std::string(error.site.file_name()), GetParam().file);
  // Checks just that a line was recorded; pinning the number would break the test whenever that
  // source file is edited.
  EXPECT_GT(error.site.line(), 0u);
  // Like a refusal, a malformed setting is returned and not printed, and a --logfile on the same
  // line causes no warning.
  EXPECT_EQ(resolved.out, "");
  EXPECT_EQ(resolved.err, "");
}

// A ready-made string, because the settings map has std::string keys and the rows would otherwise
// repeat the conversion.
const std::string SEED(SHUFFLE_SEED_SETTING);

// Rows with two faults fix the reading order. In the one with "2,1" the warning time 2 exceeds the
// critical time 1, and this is reported although the seed setting and the --shuffle-seed value are
// bad too. In the one with --color=bad the seed setting is reported first. Shard indexes count
// from 0, so with a total of 2 the valid ones are 0 and 1, and 2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTable,
    testing::Values(
        MalformedCase{Z, unlocked_with({{SEED, "abc"}}),
                      "TESTRUN_SHUFFLE_SEED is `abc`, should be a number.",
                      "runner/options/parse_run_options.cpp"},
        MalformedCase{Z, unlocked_with({{SEED, ""}}),
                      "TESTRUN_SHUFFLE_SEED is ``, should be a number.",
                      "runner/options/parse_run_options.cpp"},
        MalformedCase{Z, unlocked_with({{SEED, "-1"}}),
                      "TESTRUN_SHUFFLE_SEED is `-1`, should be a number.",
                      "runner/options/parse_run_options.cpp"},
        MalformedCase{with_z({"--logfile", "x", "--color=bad"}),
                      unlocked_with({{SEED, "18446744073709551616"}}),
                      "TESTRUN_SHUFFLE_SEED is `18446744073709551616`, should be a number.",
                      "runner/options/parse_run_options.cpp"},
        // Time thresholds are read before the seed, and before later option checks.
        MalformedCase{with_z({"--report-time", "--shuffle-seed=x"}),
                      unlocked_with({{std::string(TIME_DOC_SETTING), "2,1"}, {SEED, "bad"}}),
                      "Test execution warn time should be less or equal to the critical time",
                      "runner/core/time_limits.cpp"},
        // The shard settings are read after the whole command line.
        MalformedCase{{"--list", "--logfile", "x"},
                      {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
                      "TEST_SHARD_INDEX is `2`, should be less than TEST_TOTAL_SHARDS (2).",
                      "runner/options/test_shard.cpp"},
        MalformedCase{with_z({"--ensure-time", "--format=xml"}),
                      unlocked_with({{std::string(TIME_UNIT_SETTING), "1"}}),
                      "Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated "
                      "by comma, but got 1",
                      "runner/core/time_limits.cpp"}));

// The C++ conventions: no gate (-Z accepted without the unlock setting and doing nothing),
// --repeat in the table, the setting that lets an empty selection pass; the frame's own
// table has no --repeat.
TEST(ParseRunOptions, TheCppConventionsHaveNoGateAndTakeRepeat) {
  // Does the work of resolve() under the C++ conventions, with a program path that has folders in
  // it. The captured streams are dropped, since this test looks at outcomes alone.
  const auto cpp = [](std::vector<std::string> args, const Settings& settings = {}) {
    std::vector<std::string> full{"/some/dir/json_tests"};
    full.insert(full.end(), args.begin(), args.end());
    StringSink out;
    StringSink err;
    return parse_run_options(full, SettingsSnapshot::read(Environment::fixed(settings)), out, err,
                             Conventions::Cpp);
  };
  // Uses options that the other conventions keep locked and leaves the unlock setting out, so
  // reaching Run at all shows that the gate is gone.
  const RunOptionsOutcome gated =
      cpp({"--format=junit", "--shuffle", "--fail-fast", "--report-time", "--exclude-should-panic",
           "-Zunstable-options", "--repeat=+03"},
          {{std::string(ALLOW_EMPTY_SETTING), ""}, {std::string(SHUFFLE_SEED_SETTING), "9"}});
  ASSERT_EQ(gated.kind, RunOptionsOutcome::Kind::Run) << gated.message;
  EXPECT_EQ(gated.options.conventions, Conventions::Cpp);
  // Just the last part of the path "/some/dir/json_tests" is kept as the program's name.
  EXPECT_EQ(gated.options.program, "json_tests");
  EXPECT_EQ(gated.options.format, ReportFormat::Junit);
  EXPECT_TRUE(gated.options.shuffle);
  EXPECT_EQ(gated.options.shuffle_seed, 9u);  // the setting counts without -Z
  EXPECT_TRUE(gated.options.fail_fast);
  EXPECT_TRUE(gated.options.time_limits.has_value());
  EXPECT_TRUE(gated.options.exclude_expected_failures);
  // "+03" follows the same number rules as the thread count: a plus sign and leading zeros are
  // allowed, giving 3.
  EXPECT_EQ(gated.options.repeat, 3u);
  EXPECT_TRUE(gated.options.allow_empty_selection);  // any value but "0", even empty

  // With nothing on the command line the suite runs once, and the value "0" turns the
  // empty-selection setting off.
  const RunOptionsOutcome plain = cpp({}, {{std::string(ALLOW_EMPTY_SETTING), "0"}});
  EXPECT_EQ(plain.options.repeat, 1u);
  EXPECT_FALSE(plain.options.allow_empty_selection);
  // Although -Z has no effect here, its value is still checked, so a misspelt one is refused.
  EXPECT_EQ(cpp({"-Zother"}).message, "Unrecognized option to `Z`");
  EXPECT_EQ(cpp({"--repeat="}).message,
            "argument for --repeat must be a number > 0 (error: cannot parse integer from empty "
            "string)");
  // Back under the default conventions --repeat is missing from the option table, so it fails as
  // an unknown name even with experimental options unlocked.
  EXPECT_EQ(resolve({"--repeat=2"}, UNLOCK).outcome.message, "Unrecognized option: 'repeat'");
  // The gate still stands there, which shows that dropping it is tied to the conventions passed
  // in.
  EXPECT_EQ(resolve({"--format=json"}, {}).outcome.message,
            "the format \"json\" is accepted only with -Z unstable-options");
}

}  // namespace
}  // namespace testrun
