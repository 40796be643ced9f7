#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runner/core/duration.hpp"
#include "runner/core/test_descriptor.hpp"
#include "runner/core/test_outcome.hpp"
#include "runner/supervision/wire_message.hpp"

namespace testrun {

// The run's records in supervision messages. A descriptor travels without its body: the
// receiver only reports the test.
void write_descriptor(WireWriter& out, const TestDescriptor& test);
TestDescriptor read_descriptor(WireReader& in);

// A finished test; its captured output travels only when `with_output` is set.
void write_completed(WireWriter& out, const CompletedTest& result, bool with_output);
CompletedTest read_completed(WireReader& in);

// Each message the test process sends, as a record with its encoder below; the field
// order of each is written once, in wire_records.cpp.
struct RunStartedRecord {
  std::uint64_t test_count = 0;
  std::optional<std::uint64_t> seed;
};
// A test reported started (run index, then the test), or a benchmark about to run on the
// runner's thread, which the report shows only when it finishes.
struct TestStartedRecord {
  std::uint64_t run_index = 0;
  TestDescriptor test;
  bool benchmark = false;
};
// A report event's number: the count of report events the test process began before it.
struct TestTimedOutRecord {
  TestDescriptor test;
  std::uint64_t event = 0;
};
// Where a captured output lies in what both processes share: the file the test process
// wrote it to, or the shared pages it was captured in.
struct OutputPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool in_pages = false;
  friend bool operator==(const OutputPlace&, const OutputPlace&) = default;
};
// Its captured output travels only where the supervisor's copy of the report shows it:
// in the message, or written to the shared file with only its place in the message.
struct TestFinishedRecord {
  CompletedTest result;
  std::optional<OutputPlace> output_place;
  std::uint64_t event = 0;
};
// A failure as its worker decided it, before its body is marked ended: a death that
// comes before the report event cannot take its message and output with it. Its report
// event then says only which result it reports.
struct TestDecidedRecord {
  CompletedTest result;
  std::optional<OutputPlace> output_place;
};
struct TestReportedRecord {
  std::uint64_t run_index = 0;
  std::uint64_t event = 0;
};
// The run's closing report is about to be written.
struct RunFinishedRecord {
  std::optional<Duration> exec_time;
  // Failures on threads no running test owned, which no result carries.
  std::uint64_t unowned_failures = 0;
};
struct TempDirRecord {
  std::string path;
  bool created = true;  // else forgotten
};
struct GroupRecord {
  std::uint64_t group = 0;
  bool started = true;  // else forgotten
};
// Output of a test that is ending the process, which no report event carries.
struct TestOutputRecord {
  std::string test_name;
  std::string bytes;
};
struct TestCalledExitRecord {
  std::string test_name;
  int status = 0;
  std::optional<std::uint64_t> run_index;  // the run that called exit, when known
};

using WireRecord =
    std::variant<RunStartedRecord, TestStartedRecord, TestTimedOutRecord, TestFinishedRecord,
                 RunFinishedRecord, TempDirRecord, GroupRecord, TestOutputRecord,
                 TestCalledExitRecord, TestDecidedRecord, TestReportedRecord>;

// The whole frame of one record.
std::string encode_record(const RunStartedRecord& record);
std::string encode_record(const TestStartedRecord& record);
std::string encode_record(const TestTimedOutRecord& record);
// `with_output`: whether the result's captured output travels in the message; `place`:
// where it lies in the shared file instead; `event`: the report event's number.
std::string encode_record(const CompletedTest& result, bool with_output,
                          std::optional<OutputPlace> place = std::nullopt, std::uint64_t event = 0);
// The same fields as a decided result.
std::string encode_decided(const CompletedTest& result, bool with_output,
                           std::optional<OutputPlace> place);
std::string encode_record(const TestReportedRecord& record);
std::string encode_record(const RunFinishedRecord& record);
std::string encode_record(const TempDirRecord& record);
std::string encode_record(const GroupRecord& record);
std::string encode_record(std::string_view test_name, std::string_view output);
std::string encode_record(const TestCalledExitRecord& record);

// One body that WireFrames yielded; empty when it is not a message this program sends
// (unknown kind, fields cut short or left over, values out of range).
std::optional<WireRecord> decode_record(std::string_view body);

}  // namespace testrun
