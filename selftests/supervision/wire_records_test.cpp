// The supervision messages: what the test process writes, the supervisor reads back
// whole, however the pipe cuts the bytes.
#include "runner/supervision/wire_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace testrun {
namespace {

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
  for (const TestDescriptor& test : {full_descriptor(), TestDescriptor{}}) {
    WireWriter out(WireKind::TestStarted);
    write_descriptor(out, test);
    WireFrames frames;
    frames.append(out.frame());
    const std::optional<std::string> body = frames.next();
    ASSERT_TRUE(body);
    EXPECT_EQ(static_cast<WireKind>((*body)[0]), WireKind::TestStarted);
    WireReader in(std::string_view(*body).substr(1));
    expect_same_descriptor(read_descriptor(in), test);
    EXPECT_FALSE(in.failed());
  }
}

TEST(WireRecords, CompletedTestsCarryOutputOnlyWhenAsked) {
  CompletedTest result{7, full_descriptor(), TestOutcome::failed_with_message("why\0it failed"),
                       Duration(1500000001), std::string("out\0put", 7)};
  for (const bool with_output : {true, false}) {
    WireWriter out(WireKind::TestFinished);
    write_completed(out, result, with_output);
    WireFrames frames;
    frames.append(out.frame());
    const std::string body = frames.next().value();
    WireReader in(std::string_view(body).substr(1));
    const CompletedTest back = read_completed(in);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(back.run_index, 7u);
    expect_same_descriptor(back.descriptor, result.descriptor);
    EXPECT_EQ(back.outcome, result.outcome);
    EXPECT_EQ(back.exec_time, result.exec_time);
    EXPECT_EQ(back.captured_output.str(), with_output ? result.captured_output.str() : "");
  }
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
    out.text(std::string(static_cast<std::size_t>(i * 37), 'x')).u64(static_cast<std::uint64_t>(i));
    stream += out.frame();
  }
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    WireFrames frames;
    int seen = 0;
    for (std::size_t at = 0; at < stream.size() - 1; at += piece) {
      frames.append(std::string_view(stream).substr(at, std::min(piece, stream.size() - 1 - at)));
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

// The body of a whole frame, as WireFrames yields it.
std::string body_of(const std::string& frame) {
  WireFrames frames;
  frames.append(frame);
  return frames.next().value_or(std::string());
}

// Every message comes back as the record that was sent.
TEST(WireRecord, EachRecordComesBackWhole) {
  CompletedTest finished{7, full_descriptor(), TestOutcome::failed_with_message("why"),
                         Duration(1234), "printed"};
  const auto decoded = [](const std::string& frame) {
    std::optional<WireRecord> record = decode_record(body_of(frame));
    EXPECT_TRUE(record.has_value());
    return record.value_or(WireRecord{});
  };
  const auto started = std::get<RunStartedRecord>(decoded(encode_record(RunStartedRecord{12, 99})));
  EXPECT_EQ(started.test_count, 12u);
  EXPECT_EQ(started.seed, 99u);
  EXPECT_FALSE(std::get<RunStartedRecord>(decoded(encode_record(RunStartedRecord{3, {}}))).seed);
  for (const bool benchmark : {false, true}) {
    const auto test = std::get<TestStartedRecord>(
        decoded(encode_record(TestStartedRecord{5, full_descriptor(), benchmark})));
    EXPECT_EQ(test.run_index, 5u);
    EXPECT_EQ(test.benchmark, benchmark);
    expect_same_descriptor(test.test, full_descriptor());
  }
  expect_same_descriptor(
      std::get<TestTimedOutRecord>(decoded(encode_record(TestTimedOutRecord{full_descriptor()})))
          .test,
      full_descriptor());
  const auto result = std::get<TestFinishedRecord>(decoded(encode_record(finished, true))).result;
  EXPECT_EQ(result.run_index, 7u);
  EXPECT_EQ(result.outcome, finished.outcome);
  EXPECT_EQ(result.exec_time, finished.exec_time);
  EXPECT_EQ(result.captured_output.str(), "printed");
  EXPECT_EQ(
      std::get<TestFinishedRecord>(decoded(encode_record(finished, false))).result.captured_output,
      "");
  // An output in the shared file or pages travels as its place only.
  for (const OutputPlace& place : {OutputPlace{4096, 7, false}, OutputPlace{1 << 30, 9, true}}) {
    const auto placed = std::get<TestFinishedRecord>(decoded(encode_record(finished, true, place)));
    EXPECT_EQ(placed.result.captured_output.str(), "");
    EXPECT_EQ(placed.output_place, place);
  }
  EXPECT_FALSE(std::get<TestFinishedRecord>(decoded(encode_record(finished, true))).output_place);
  // A failure told as decided carries what its report event would have; that event then
  // names it only.
  for (const std::optional<OutputPlace>& place :
       {std::optional<OutputPlace>{}, std::optional<OutputPlace>{OutputPlace{8192, 5, true}}}) {
    const auto told = std::get<TestDecidedRecord>(decoded(encode_decided(finished, true, place)));
    EXPECT_EQ(told.result.run_index, 7u);
    EXPECT_EQ(told.result.outcome, finished.outcome);
    EXPECT_EQ(told.result.captured_output.str(), place ? "" : "printed");
    EXPECT_EQ(told.output_place, place);
  }
  const auto reported =
      std::get<TestReportedRecord>(decoded(encode_record(TestReportedRecord{7, 31})));
  EXPECT_EQ(reported.run_index, 7u);
  EXPECT_EQ(reported.event, 31u);
  const auto closing =
      std::get<RunFinishedRecord>(decoded(encode_record(RunFinishedRecord{Duration(5), 3})));
  EXPECT_EQ(closing.exec_time, Duration(5));
  EXPECT_EQ(closing.unowned_failures, 3u);
  for (const bool created : {true, false}) {
    const auto dir =
        std::get<TempDirRecord>(decoded(encode_record(TempDirRecord{"/t/x", created})));
    EXPECT_EQ(dir.path, "/t/x");
    EXPECT_EQ(dir.created, created);
    const auto group = std::get<GroupRecord>(decoded(encode_record(GroupRecord{42, created})));
    EXPECT_EQ(group.group, 42u);
    EXPECT_EQ(group.started, created);
  }
  const auto output = std::get<TestOutputRecord>(decoded(encode_record("t::a", "bytes")));
  EXPECT_EQ(output.test_name, "t::a");
  EXPECT_EQ(output.bytes, "bytes");
  const auto exit_call =
      std::get<TestCalledExitRecord>(decoded(encode_record(TestCalledExitRecord{"t::b", 3, {}})));
  EXPECT_EQ(exit_call.test_name, "t::b");
  EXPECT_EQ(exit_call.status, 3);
  EXPECT_EQ(exit_call.run_index, std::nullopt);
  const auto exit_of_run = std::get<TestCalledExitRecord>(
      decoded(encode_record(TestCalledExitRecord{"t::c", 0, std::uint64_t{41}})));
  EXPECT_EQ(exit_of_run.run_index, 41u);
}

// What a test may write into the pipe is never taken for a message: unknown kinds, fields
// cut short or left over, values no record can hold.
TEST(WireRecord, BodiesThisProgramNeverSendsAreRefused) {
  const std::string run_started = body_of(encode_record(RunStartedRecord{1, {}}));
  std::string bad_outcome = body_of(encode_record(
      CompletedTest{0, TestDescriptor{}, TestOutcome::ok(), std::nullopt, ""}, false));
  std::string bad_kind = body_of(encode_record(TestStartedRecord{0, TestDescriptor{}, false}));
  bad_kind.back() = '\x7f';  // the test kind is the descriptor's last byte
  const std::string cases[] = {
      "",
      std::string(1, '\0'),
      std::string(1, '\xc8') + "what",
      run_started.substr(0, run_started.size() - 1),
      run_started + "x",
      bad_kind,
  };
  for (const std::string& body : cases)
    EXPECT_FALSE(decode_record(body).has_value()) << testing::PrintToString(body);
  // An outcome kind past the last one.
  // From the end: the output's place (17 bytes), the output text, the time, the samples'
  // count and the message text come after the kind.
  const std::size_t kind_at = bad_outcome.size() - 17 - 4 - 8 - 1 - 8 - 4 - 1;
  bad_outcome[kind_at] = '\x40';
  EXPECT_FALSE(decode_record(bad_outcome).has_value());
}

TEST(WireReader, ReadingPastTheEndFails) {
  WireReader in("\x05");
  EXPECT_EQ(in.u64(), 0u);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.text(), "");
}

}  // namespace
}  // namespace testrun
