/*
 * Turns the records a test process sends into framed bytes, and a received body back into a typed
 * record. The encoders put a kind byte and then the fields into a WireWriter and return the
 * finished frame, while decode_record picks a reader by the kind byte and lets it take the fields
 * from a WireReader. Nothing on the wire names a field, so each reader must take them in the order
 * and width its encoder wrote them. Readers carry on past a short body with zeros and empty texts,
 * and decode_record settles at the end whether the record counts.
 */
#include "runner/supervision/wire_records.hpp"

#include <bit>
#include <utility>

namespace testrun {
namespace {

// Each flag is a bit of its own, so that one byte carries them all: pad_name with no_run goes as 1
// | 16 = 17.
enum Flag : std::uint8_t {
  PAD_NAME = 1,
  IGNORE = 2,
  HAS_IGNORE_MESSAGE = 4,
  COMPILE_FAIL = 8,
  NO_RUN = 16,
};

}  // namespace

void write_descriptor(WireWriter& out, const TestDescriptor& test) {
  const std::uint8_t flags = (test.pad_name ? PAD_NAME : 0) | (test.ignore ? IGNORE : 0) |
                             (test.ignore_message ? HAS_IGNORE_MESSAGE : 0) |
                             (test.compile_fail ? COMPILE_FAIL : 0) | (test.no_run ? NO_RUN : 0);
  // This order is the format read_descriptor expects, and a descriptor sits in the middle of other
  // records, so a field added on one side only shifts whatever follows it. The ignore message is
  // written even when there is none; its flag is what tells a missing message from an empty one.
  out.text(test.name)
      .u8(flags)
      .text(test.ignore_message.value_or(""))
      .text(test.source_path)
      .u64(test.start_line)
      .u64(test.start_col)
      .u64(test.end_line)
      .u64(test.end_col)
      .u8(static_cast<std::uint8_t>(test.expected_failure.kind))
      .text(test.expected_failure.message)
      .u8(static_cast<std::uint8_t>(test.kind));
}

TestDescriptor read_descriptor(WireReader& in) {
  TestDescriptor test;
  test.name = in.text();
  const std::uint8_t flags = in.u8();
  // Taken whether or not the flag is set, since the writer always sends the text; skipping it
  // would make the source path read the wrong bytes.
  std::string ignore_message = in.text();
  test.pad_name = (flags & PAD_NAME) != 0;
  test.ignore = (flags & IGNORE) != 0;
  if ((flags & HAS_IGNORE_MESSAGE) != 0)
    test.ignore_message = std::move(ignore_message);
  test.compile_fail = (flags & COMPILE_FAIL) != 0;
  test.no_run = (flags & NO_RUN) != 0;
  test.source_path = in.text();
  test.start_line = in.u64();
  test.start_col = in.u64();
  test.end_line = in.u64();
  test.end_col = in.u64();
  // Any byte value gets through this cast. The record readers reject an out-of-range kind
  // afterwards with plausible().
  test.expected_failure.kind = static_cast<ExpectedFailure::Kind>(in.u8());
  test.expected_failure.message = in.text();
  test.kind = static_cast<TestKind>(in.u8());
  return test;
}

void write_completed(WireWriter& out, const CompletedTest& result, bool with_output) {
  out.u64(result.run_index);
  write_descriptor(out, result.descriptor);
  out.u8(static_cast<std::uint8_t>(result.outcome.kind)).text(result.outcome.message);
  out.u64(result.outcome.bench_samples.size());
  // Samples travel as their bit patterns, so the supervisor gets exactly the same doubles, with no
  // rounding through text.
  for (const double sample : result.outcome.bench_samples)
    out.u64(std::bit_cast<std::uint64_t>(sample));
  out.u8(result.exec_time ? 1 : 0)
      .u64(static_cast<std::uint64_t>(result.exec_time.value_or(Duration{}).count()));
  // Output that is not wanted still leaves an empty text, which keeps the layout the same either
  // way.
  out.text(with_output ? std::string_view(result.captured_output) : std::string_view());
}

CompletedTest read_completed(WireReader& in) {
  CompletedTest result;
  result.run_index = in.u64();
  result.descriptor = read_descriptor(in);
  result.outcome.kind = static_cast<TestOutcome::Kind>(in.u8());
  result.outcome.message = in.text();
  const std::uint64_t samples = in.u64();
  // The count comes from the wire and may be far larger than the body, so the loop ends at the
  // first failed read instead of trusting it. With a count of 1000 and 16 bytes left, two samples
  // are read, the third read fails and adds a zero, and decode_record then drops the whole record.
  for (std::uint64_t i = 0; i < samples && !in.failed(); ++i)
    result.outcome.bench_samples.push_back(std::bit_cast<double>(in.u64()));
  const bool timed = in.u8() != 0;
  const auto nanos = static_cast<Duration::rep>(in.u64());
  if (timed)
    result.exec_time = Duration(nanos);
  result.captured_output = in.text();
  return result;
}

std::string encode_record(const RunStartedRecord& record) {
  WireWriter out(WireKind::RunStarted);
  out.u64(record.test_count).u8(record.seed ? 1 : 0).u64(record.seed.value_or(0));
  return out.frame();
}

std::string encode_record(const TestStartedRecord& record) {
  // The benchmark flag has no field of its own: the kind byte carries it, and read_test_started
  // restores it from there.
  WireWriter out(record.benchmark ? WireKind::BenchStarted : WireKind::TestStarted);
  out.u64(record.run_index);
  write_descriptor(out, record.test);
  return out.frame();
}

std::string encode_record(const TestTimedOutRecord& record) {
  WireWriter out(WireKind::TestTimedOut);
  write_descriptor(out, record.test);
  out.u64(record.event);
  return out.frame();
}

namespace {

std::string encode_result(WireKind kind, const CompletedTest& result, bool with_output,
                          std::optional<OutputPlace> place, std::uint64_t event) {
  WireWriter out(kind);
  // Output that has a place is left out of the result, so the record carries either the bytes or
  // where to find them, not both.
  write_completed(out, result, with_output && !place);
  // 0 stands for no place, 1 for a place outside the pages and 2 for one in them; offset and size
  // follow in each case, as zeros when there is no place.
  out.u8(place ? (place->in_pages ? 2 : 1) : 0)
      .u64(place ? place->offset : 0)
      .u64(place ? place->size : 0)
      .u64(event);
  return out.frame();
}

}  // namespace

std::string encode_record(const CompletedTest& result, bool with_output,
                          std::optional<OutputPlace> place, std::uint64_t event) {
  return encode_result(WireKind::TestFinished, result, with_output, place, event);
}

std::string encode_decided(const CompletedTest& result, bool with_output,
                           std::optional<OutputPlace> place) {
  // The event is 0 because a decided result has not been reported yet; the TestReported record for
  // the same run index brings the real one.
  return encode_result(WireKind::TestDecided, result, with_output, place, 0);
}

std::string encode_record(const TestReportedRecord& record) {
  WireWriter out(WireKind::TestReported);
  out.u64(record.run_index).u64(record.event);
  return out.frame();
}

std::string encode_record(const RunFinishedRecord& record) {
  WireWriter out(WireKind::RunFinished);
  out.u8(record.exec_time ? 1 : 0)
      .u64(static_cast<std::uint64_t>(record.exec_time.value_or(Duration{}).count()))
      .u64(record.unowned_failures);
  return out.frame();
}

std::string encode_record(const TempDirRecord& record) {
  WireWriter out(record.created ? WireKind::TempDirCreated : WireKind::TempDirForgotten);
  out.text(record.path);
  return out.frame();
}

std::string encode_record(const GroupRecord& record) {
  WireWriter out(record.started ? WireKind::GroupStarted : WireKind::GroupForgotten);
  out.u64(record.group);
  return out.frame();
}

std::string encode_record(std::string_view test_name, std::string_view output) {
  WireWriter out(WireKind::TestOutput);
  out.text(test_name).text(output);
  return out.frame();
}

std::string encode_record(const TestCalledExitRecord& record) {
  WireWriter out(WireKind::TestCalledExit);
  out.text(record.test_name)
      .u64(static_cast<std::uint64_t>(record.status))
      .u8(record.run_index ? 1 : 0)
      .u64(record.run_index.value_or(0));
  return out.frame();
}

namespace {

// Guards the enum casts in read_descriptor: a kind byte above the bound would otherwise reach the
// report as a value its code does not expect.
bool plausible(const TestDescriptor& test) {
  return static_cast<int>(test.kind) <= static_cast<int>(TestKind::Unknown) &&
         static_cast<int>(test.expected_failure.kind) <=
             static_cast<int>(ExpectedFailure::Kind::YesWithMessage);
}

bool plausible(const CompletedTest& result) {
  return plausible(result.descriptor) && static_cast<int>(result.outcome.kind) <=
                                             static_cast<int>(TestOutcome::Kind::TimeLimitExceeded);
}

// A presence byte and then the value, always both on the wire.
std::optional<std::uint64_t> read_optional_u64(WireReader& in) {
  const bool present = in.u8() != 0;
  const std::uint64_t value = in.u64();
  // Checked only after both fields are taken. Returning earlier would leave 8 bytes behind, and a
  // RunStarted without a seed would be refused for them.
  if (!present)
    return std::nullopt;
  return value;
}

RunStartedRecord read_run_started(WireReader& in) {
  RunStartedRecord record;
  record.test_count = in.u64();
  record.seed = read_optional_u64(in);
  return record;
}

std::optional<WireRecord> read_test_started(WireKind kind, WireReader& in) {
  TestStartedRecord record;
  record.run_index = in.u64();
  record.test = read_descriptor(in);
  record.benchmark = kind == WireKind::BenchStarted;
  if (!plausible(record.test))
    return std::nullopt;
  return record;
}

std::optional<WireRecord> read_timed_out(WireReader& in) {
  TestTimedOutRecord record{read_descriptor(in)};
  record.event = in.u64();
  if (!plausible(record.test))
    return std::nullopt;
  return record;
}

// A finished or a decided test: the result, then where its output was left.
std::optional<WireRecord> read_result(WireKind kind, WireReader& in) {
  TestFinishedRecord record{read_completed(in), std::nullopt};
  const std::uint8_t placed = in.u8();
  const std::uint64_t offset = in.u64();
  const std::uint64_t size = in.u64();
  // Read for a decided test too, though TestDecidedRecord has no use for it here: both kinds share
  // one layout, and bytes left over would fail the record.
  record.event = in.u64();
  if (placed > 2)
    return std::nullopt;
  if (placed != 0)
    record.output_place = OutputPlace{offset, size, placed == 2};
  if (!plausible(record.result))
    return std::nullopt;
  if (kind == WireKind::TestDecided)
    return TestDecidedRecord{std::move(record.result), record.output_place};
  return record;
}

TestReportedRecord read_test_reported(WireReader& in) {
  TestReportedRecord record;
  record.run_index = in.u64();
  record.event = in.u64();
  return record;
}

RunFinishedRecord read_run_finished(WireReader& in) {
  RunFinishedRecord record;
  const bool timed = in.u8() != 0;
  const auto nanos = static_cast<Duration::rep>(in.u64());
  if (timed)
    record.exec_time = Duration(nanos);
  record.unowned_failures = in.u64();
  return record;
}

TestOutputRecord read_test_output(WireReader& in) {
  TestOutputRecord record;
  record.test_name = in.text();
  record.bytes = in.text();
  return record;
}

TestCalledExitRecord read_called_exit(WireReader& in) {
  TestCalledExitRecord record;
  record.test_name = in.text();
  record.status = static_cast<int>(in.u64());
  record.run_index = read_optional_u64(in);
  return record;
}

std::optional<WireRecord> read_record(WireKind kind, WireReader& in) {
  switch (kind) {
    case WireKind::RunStarted:
      return read_run_started(in);
    case WireKind::TestStarted:
    case WireKind::BenchStarted:
      return read_test_started(kind, in);
    case WireKind::TestTimedOut:
      return read_timed_out(in);
    case WireKind::TestFinished:
    case WireKind::TestDecided:
      return read_result(kind, in);
    case WireKind::TestReported:
      return read_test_reported(in);
    case WireKind::RunFinished:
      return read_run_finished(in);
    case WireKind::TempDirCreated:
    case WireKind::TempDirForgotten:
      return TempDirRecord{in.text(), kind == WireKind::TempDirCreated};
    case WireKind::GroupStarted:
    case WireKind::GroupForgotten:
      return GroupRecord{in.u64(), kind == WireKind::GroupStarted};
    case WireKind::TestOutput:
      return read_test_output(in);
    case WireKind::TestCalledExit:
      return read_called_exit(in);
    // Listed without a default case, so that a compiler that warns about unhandled enumerators can
    // point out a new kind that has no reader.
    case WireKind::InPipe:  // the link's own, never records
    case WireKind::Wake:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WireRecord> decode_record(std::string_view body) {
  // The byte is compared unsigned because char may be signed: 200 would otherwise be seen as -56
  // and pass the upper bound.
  if (body.empty() || static_cast<std::uint8_t>(body[0]) == 0 ||
      static_cast<std::uint8_t>(body[0]) > WIRE_KIND_LAST) {
    return std::nullopt;
  }
  WireReader in(body.substr(1));
  std::optional<WireRecord> record = read_record(static_cast<WireKind>(body[0]), in);
  // A body must be used up exactly. A TestReported body is 1 + 8 + 8 = 17 bytes: with 16 a read
  // fails, with 18 one byte is left, and both give nullopt, on which the follower breaks the link.
  if (in.failed() || !in.at_end())
    return std::nullopt;
  return record;
}

}  // namespace testrun
