// The supervision messages: what the test process writes, the supervisor reads back
// whole, however the pipe cuts the bytes.
#include "runner/core/wire_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace testrun {
namespace {

// Sets the fields that expect_same_descriptor compares. The four positions differ from one
// another, so fields written and read in a different order are noticed; the quotes and newline in
// the name must pass through unescaped.
TestDescriptor full_descriptor() {
  TestDescriptor test;
  test.name = "group::name with \"quotes\"\n";
  test.pad_name = true;
  test.ignore = true;
  test.ignore_message = "";  // present but empty differs from absent
  test.source_path = "a/b.cpp";
  test.start_line = 1;
  test.start_col = 2;
  test.end_line = 3;
  test.end_col = 4;
  test.expected_failure = ExpectedFailure::with_message("needle");
  test.compile_fail = true;
  test.no_run = true;
  test.kind = TestKind::Doc;
  return test;
}

// Compares field by field with EXPECT, so a failure names each field that was lost and not just
// the first.
void expect_same_descriptor(const TestDescriptor& a, const TestDescriptor& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.pad_name, b.pad_name);
  EXPECT_EQ(a.ignore, b.ignore);
  EXPECT_EQ(a.ignore_message, b.ignore_message);
  EXPECT_EQ(a.source_path, b.source_path);
  EXPECT_EQ(a.start_line, b.start_line);
  EXPECT_EQ(a.start_col, b.start_col);
  EXPECT_EQ(a.end_line, b.end_line);
  EXPECT_EQ(a.end_col, b.end_col);
  EXPECT_EQ(a.expected_failure, b.expected_failure);
  EXPECT_EQ(a.compile_fail, b.compile_fail);
  EXPECT_EQ(a.no_run, b.no_run);
  EXPECT_EQ(a.kind, b.kind);
}

TEST(WireRecords, DescriptorsTravelWhole) {
  // The default descriptor covers the other side: optional fields that are absent must come back
  // absent.
  for (const TestDescriptor& test : {full_descriptor(), TestDescriptor{}}) {
    WireWriter out(WireKind::TestStarted);
    write_descriptor(out, test);
    WireFrames frames;
    frames.append(out.frame());
    const std::optional<std::string> body = frames.next();
    ASSERT_TRUE(body);
    EXPECT_EQ(static_cast<WireKind>((*body)[0]), WireKind::TestStarted);
    // The first byte of a body is the message kind, so the fields start at offset 1. The reader
    // gets a view into the body, which must stay alive while it is read.
    WireReader in(std::string_view(*body).substr(1));
    expect_same_descriptor(read_descriptor(in), test);
    // Checked after the last read: the reader never ran past the end of the body.
    EXPECT_FALSE(in.failed());
  }
}

TEST(WireRecords, CompletedTestsCarryOutputOnlyWhenAsked) {
  // The length is given explicitly so that the captured output keeps its NUL byte; the odd
  // nanosecond in the time would be lost by any rounding.
  CompletedTest result{7, full_descriptor(), TestOutcome::failed_with_message("why\0it failed"),
                       Duration(1500000001), std::string("out\0put", 7)};
  for (const bool with_output : {true, false}) {
    WireWriter out(WireKind::TestFinished);
    write_completed(out, result, with_output);
    WireFrames frames;
    frames.append(out.frame());
    // Held in a named string because the reader below only views its bytes.
    const std::string body = frames.next().value();
    WireReader in(std::string_view(body).substr(1));
    const CompletedTest back = read_completed(in);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(back.run_index, 7u);
    expect_same_descriptor(back.descriptor, result.descriptor);
    EXPECT_EQ(back.outcome, result.outcome);
    EXPECT_EQ(back.exec_time, result.exec_time);
    // Output left out by the writer reads back as empty, while the other fields are unaffected by
    // the flag.
    EXPECT_EQ(back.captured_output, with_output ? result.captured_output : "");
  }
  // A benchmark outcome carries numbers and here no execution time. Both 1.5 and 2.25 are exact in
  // binary, so comparing for equality is sound.
  CompletedTest bench{0, TestDescriptor{}, TestOutcome::benchmarked({1.5, 2.25}), std::nullopt, {}};
  WireWriter out(WireKind::TestFinished);
  write_completed(out, bench, true);
  WireFrames frames;
  frames.append(out.frame());
  const std::string body = frames.next().value();
  WireReader in(std::string_view(body).substr(1));
  const CompletedTest back = read_completed(in);
  EXPECT_EQ(back.outcome, bench.outcome);
  EXPECT_FALSE(back.exec_time);
}

// Frames split anywhere, and several in one read, come out one by one and whole; an
// incomplete last frame (a process that died mid-write) never comes out.
TEST(WireFrames, ReassemblesFramesCutAnywhere) {
  std::string stream;
  for (int i = 0; i < 50; ++i) {
    WireWriter out(WireKind::TempDirCreated);
    // Text lengths run from 0 to 1813 bytes and the number gives the position, so a lost, repeated
    // or reordered frame is detected.
    out.text(std::string(static_cast<std::size_t>(i * 37), 'x')).u64(static_cast<std::uint64_t>(i));
    stream += out.frame();
  }
  // One byte cuts inside every part of a frame, three bytes drift across the boundaries, and 4096
  // bytes bring several small frames at once.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    WireFrames frames;
    int seen = 0;
    // Stops one byte short of the stream's end, and the last piece is shortened to match, so the
    // fiftieth frame stays incomplete.
    for (std::size_t at = 0; at < stream.size() - 1; at += piece) {
      frames.append(std::string_view(stream).substr(at, std::min(piece, stream.size() - 1 - at)));
      // One append may complete several frames or none, so frames are taken until next() has
      // nothing more to give.
      while (std::optional<std::string> body = frames.next()) {
        WireReader in(std::string_view(*body).substr(1));
        EXPECT_EQ(in.text().size(), static_cast<std::size_t>(seen * 37));
        EXPECT_EQ(in.u64(), static_cast<std::uint64_t>(seen));
        EXPECT_FALSE(in.failed());
        ++seen;
      }
    }
    EXPECT_EQ(seen, 49) << "piece " << piece;  // the last frame lacks its last byte
  }
}

TEST(WireReader, ReadingPastTheEndFails) {
  // A single byte, too short for the eight of a 64-bit number. The read yields 0 and marks the
  // reader as failed, and a later read of text gives an empty string.
  WireReader in("\x05");
  EXPECT_EQ(in.u64(), 0u);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.text(), "");
}

}  // namespace
}  // namespace testrun
