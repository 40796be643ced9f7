/*
 * Flattens test descriptors and finished tests into a sequence of wire fields and rebuilds them on
 * the other side. Nothing here names a field, so each reader must take the fields in the order and
 * width its writer put them. A finished test carries a whole descriptor after its run index, so a
 * change to the descriptor's layout changes both records.
 */
#include "runner/core/wire_records.hpp"

#include <bit>

namespace testrun {
namespace {

// Bits of one byte, shared by both ends: a padded, ignored test with an ignore message sends 1 + 2
// + 4 = 7.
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
  // Read even when the flag is clear, because the writer then puts an empty text in its place.
  // Only the flag tells an absent message from an empty one.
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
  test.expected_failure.kind = static_cast<ExpectedFailure::Kind>(in.u8());
  test.expected_failure.message = in.text();
  test.kind = static_cast<TestKind>(in.u8());
  return test;
}

void write_completed(WireWriter& out, const CompletedTest& result, bool with_output) {
  out.u64(result.run_index);
  write_descriptor(out, result.descriptor);
  out.u8(static_cast<std::uint8_t>(result.outcome.kind)).text(result.outcome.message);
  // The count goes first to tell the reader where the samples stop; sending each double's bits
  // avoids any rounding.
  out.u64(result.outcome.bench_samples.size());
  for (const double sample : result.outcome.bench_samples)
    out.u64(std::bit_cast<std::uint64_t>(sample));
  out.u8(result.exec_time ? 1 : 0)
      .u64(static_cast<std::uint64_t>(result.exec_time.value_or(Duration{}).count()));
  out.text(with_output ? std::string_view(result.captured_output) : std::string_view());
}

CompletedTest read_completed(WireReader& in) {
  CompletedTest result;
  result.run_index = in.u64();
  result.descriptor = read_descriptor(in);
  result.outcome.kind = static_cast<TestOutcome::Kind>(in.u8());
  result.outcome.message = in.text();
  const std::uint64_t samples = in.u64();
  // The failure check ends the loop early when the message runs out before the announced count.
  for (std::uint64_t i = 0; i < samples && !in.failed(); ++i)
    result.outcome.bench_samples.push_back(std::bit_cast<double>(in.u64()));
  const bool timed = in.u8() != 0;
  // Taken before looking at `timed`, since the writer sends a zero for an untimed test; skipping
  // it would misplace the captured output.
  const auto nanos = static_cast<Duration::rep>(in.u64());
  if (timed)
    result.exec_time = Duration(nanos);
  result.captured_output = in.text();
  return result;
}

}  // namespace testrun
