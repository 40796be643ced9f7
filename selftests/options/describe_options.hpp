/*
 * Turns a RunOptions into text, one field to a line, so that tests can compare whole option sets
 * as strings and the probe program can print them. Optional fields that are unset read "none",
 * while set paths and names are quoted. A difference shows up only in what is written here, so a
 * new field needs a line of its own to be compared.
 */
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "runner/options/report_format_names.hpp"
#include "runner/options/run_options.hpp"

namespace testrun::selftest {

// One "field=value" line per RunOptions field, so that a mismatch shows which field differs.
inline std::string describe_list(const std::vector<std::string>& items) {
  // Quoting each item keeps an empty list, [], apart from a list holding one empty item, and shows
  // where items with spaces end.
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += ", ";
    }
    text += "\"" + items[i] + "\"";
  }
  return text + "]";
}

// The counts are printed as they are, without conversion, so the "ns" label relies on both
// durations being held in nanoseconds.
inline std::string describe_limits(const KindTimeLimits& limits) {
  return std::to_string(limits.warn.count()) + "ns/" + std::to_string(limits.critical.count()) +
         "ns";
}

inline std::string describe(const RunOptions& o) {
  auto yes_no = [](bool b) { return std::string(b ? "true" : "false"); };
  // Both arrays are indexed by the enumerator's numeric value, so their order must follow the
  // enums; a new enumerator needs an entry here or the lookup runs past the end.
  const char* ignored[] = {"Normal", "Include", "Only"};
  const char* colors[] = {"Auto", "Always", "Never"};
  std::string text;
  text += "list=" + yes_no(o.list) + "\n";
  text += "filters=" + describe_list(o.filters) + "\n";
  text += "filter_exact=" + yes_no(o.filter_exact) + "\n";
  text += "skip_filters=" + describe_list(o.skip_filters) + "\n";
  text += std::string("ignored_mode=") + ignored[static_cast<int>(o.ignored_mode)] + "\n";
  text += "exclude_expected_failures=" + yes_no(o.exclude_expected_failures) + "\n";
  text += "run_tests=" + yes_no(o.run_tests) + "\n";
  text += "run_benchmarks=" + yes_no(o.run_benchmarks) + "\n";
  text += "fail_fast=" + yes_no(o.fail_fast) + "\n";
  text += "no_capture=" + yes_no(o.no_capture) + "\n";
  text += "show_output=" + yes_no(o.show_output) + "\n";
  text += std::string("color=") + colors[static_cast<int>(o.color)] + "\n";
  // From the formats' own table, so that a new format needs no list here.
  std::string format(report_format_name(o.format).name);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  format[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
  text += "format=" + format + "\n";
  // A path that is literally none would appear in quotes, so it cannot be mistaken for an unset
  // one.
  text += "log_path=" + (o.log_path ? "\"" + *o.log_path + "\"" : "none") + "\n";
  const auto maybe = [](const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : std::string("none");
  };
  text += "junit_file=" + maybe(o.junit_file) + "\n";
  text += "json_file=" + maybe(o.json_file) + "\n";
  text += "launcher_junit_file=" + maybe(o.launcher_junit_file) + "\n";
  text += "launcher_filter=" + maybe(o.launcher_filter) + "\n";
  text += "warnings_file=" + maybe(o.warnings_file) + "\n";
  text += "test_threads=" + (o.test_threads ? std::to_string(*o.test_threads) : "none") + "\n";
  text += "shuffle=" + yes_no(o.shuffle) + "\n";
  text += "shuffle_seed=" + (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "none") + "\n";
  if (o.time_limits) {
    const TimeLimitSettings& t = *o.time_limits;
    text += "time_limits=unit " + describe_limits(t.unit) + ", integration " +
            describe_limits(t.integration) + ", doc " + describe_limits(t.doc) + ", enforce " +
            yes_no(t.enforce) + "\n";
  } else {
    text += "time_limits=none\n";
  }
  // The index comes before the total: index 1 of 3 shards reads "1/3".
  text +=
      "shard=" +
      (o.shard ? std::to_string(o.shard->index) + "/" + std::to_string(o.shard->total) : "none") +
      "\n";
  return text;
}

}  // namespace testrun::selftest
