#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testrun {

// One file a run writes (a report file, the log) as a setting names it. `identity` tells
// the file apart from any other (report_path.hpp); none for one shared on purpose (a
// device, a FIFO) or that cannot be reached.
struct ReportFileUse {
  std::string_view setting;
  std::string path;
  std::optional<std::string> identity;
};

// The first two uses that name one file: the run would write it twice over, one report
// replacing the other. None when every file is its setting's own.
std::optional<std::pair<std::size_t, std::size_t>> first_shared_file(
    const std::vector<ReportFileUse>& uses);

// The error that refuses such a run: both settings and the path (both paths when they
// are spelled apart).
std::string shared_file_message(const ReportFileUse& first, const ReportFileUse& second);

}  // namespace testrun
