#pragma once

#include <string_view>

namespace testrun {

enum class ReportFormat { Pretty, Terse, Json, Junit };

// The formats by the name --format takes, in help order; a gated one needs the unlock for
// unstable options, and `help` is its line in the help of --format. The writers' side of each
// format is its row in reports/report_format_writers.cpp.
struct ReportFormatName {
  std::string_view name;
  ReportFormat format;
  bool gated;
  std::string_view help;
};
inline constexpr ReportFormatName REPORT_FORMAT_NAMES[] = {
    {"pretty", ReportFormat::Pretty, false, "Print verbose output"},
    {"terse", ReportFormat::Terse, false, "Display one character per test"},
    {"json", ReportFormat::Json, true, "Output a json document"},
    {"junit", ReportFormat::Junit, true, "Output a JUnit document"},
};

// The row of a format; every format has one.
constexpr const ReportFormatName& report_format_name(ReportFormat format) {
  for (const ReportFormatName& row : REPORT_FORMAT_NAMES) {
    if (row.format == format)
      return row;
  }
  return REPORT_FORMAT_NAMES[0];
}

}  // namespace testrun
