#include "runner/supervision/forwarding_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "runner/execution/body_marks.hpp"
#include "runner/reports/run_state.hpp"
#include "runner/supervision/record_ring.hpp"
#include "runner/supervision/supervision_board.hpp"
#include "runner/supervision/wire_message.hpp"
#include "runner/supervision/wire_records.hpp"

namespace {

using namespace testrun;

// The real writer's side: the events in the order they came.
class RecordingWriter : public ReportWriter {
 public:
  explicit RecordingWriter(std::vector<std::string>& events) : events_(events) {}
  void discovery_started() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finished(const DiscoveryCounts&) override {}
  void run_started(std::size_t, std::optional<std::uint64_t>) override { events_.push_back("run"); }
  void test_started(const TestDescriptor& test) override {
    events_.push_back("start " + test.name);
  }
  void test_timed_out(const TestDescriptor& test) override {
    events_.push_back("slow " + test.name);
  }
  void test_finished(const CompletedTest& result) override {
    events_.push_back("end " + result.descriptor.name);
  }
  bool run_finished(const RunState&) override { return true; }

 private:
  std::vector<std::string>& events_;
};

// A board with room for `registered` tests, a pipe for the messages, and the writer.
class ForwardingWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(pipe_, O_NONBLOCK), 0);
    // Room for a record larger than the ring.
    ASSERT_GE(::fcntl(pipe_[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  }
  void TearDown() override {
    set_body_marks(nullptr, 0);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  SupervisionBoard& make_board(std::size_t registered, std::uint64_t start_capacity) {
    memory_.resize(SupervisionBoard::mapping_size(registered) / sizeof(std::uint64_t) + 1);
    auto* board = new (memory_.data()) SupervisionBoard;
    board->slots = registered;
    board->start_capacity = start_capacity;
    set_body_marks(board->body_marks(), registered);
    board_ = board;
    return *board;
  }

  // Every message the writer sent, decoded, in the order it sent them: the ring's, each
  // marker's place taken by the pipe's next record. `by_pipe` counts those, `wakes` the
  // wake-ups.
  std::vector<WireRecord> messages(std::size_t* by_pipe = nullptr, std::size_t* wakes = nullptr) {
    WireFrames frames;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
      frames.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::vector<std::string> piped;
    std::size_t woken = 0;
    while (std::optional<std::string> body = frames.next()) {
      if (is_bare(*body, WireKind::Wake))
        ++woken;
      else
        piped.push_back(std::move(*body));
    }
    if (wakes != nullptr)
      *wakes = woken;
    std::vector<WireRecord> records;
    std::size_t next_piped = 0;
    std::uint64_t at = 0;
    std::string body;
    while (ring_take(board_->ring, at, body) == RingTake::Frame) {
      if (is_bare(body, WireKind::InPipe)) {
        if (next_piped == piped.size()) {
          ADD_FAILURE() << "a marker without its record";
          break;
        }
        body = piped[next_piped++];
      }
      std::optional<WireRecord> record = decode_record(body);
      EXPECT_TRUE(record);
      if (record)
        records.push_back(std::move(*record));
    }
    EXPECT_EQ(next_piped, piped.size()) << "records on the pipe that no marker stands for";
    if (by_pipe != nullptr)
      *by_pipe = next_piped;
    return records;
  }

  // Runs two tests, the second started before the first finished, as two workers do, in
  // the plan's order: a shuffle put run index 1 ("a") first.
  void run_two(ForwardingWriter& writer) {
    writer.run_started(2, std::nullopt);
    writer.test_started(a_);
    writer.test_started(b_);
    writer.test_timed_out(a_);
    writer.test_finished(CompletedTest{1, a_, TestOutcome::ok(), std::nullopt, {}});
    writer.test_finished(CompletedTest{0, b_, TestOutcome::failed(), std::nullopt, "out"});
  }

  static TestDescriptor named(const char* name) {
    TestDescriptor test;
    test.name = name;
    return test;
  }
  static RunPlan shuffled(const TestDescriptor& first, const TestDescriptor& second) {
    RunPlan plan;
    plan.seed = 7;
    plan.tests = {{1, &first}, {0, &second}};
    plan.selected = plan.registered = plan.runs = 2;
    return plan;
  }

  TestDescriptor a_ = named("a");
  TestDescriptor b_ = named("b");
  RunPlan plan_ = shuffled(a_, b_);

  int pipe_[2] = {-1, -1};
  std::vector<std::uint64_t> memory_;
  SupervisionBoard* board_ = nullptr;
  std::vector<std::string> events_;
  RunOptions options_;
};

// A test's start costs no message: it is logged on the board with its event's number, and
// each later event's message carries its own, so the supervisor can put the starts back
// in place. The writer still sees every event in order.
TEST_F(ForwardingWriterTest, StartsAreLoggedAndEachTestCostsOneMessage) {
  SupervisionBoard& board = make_board(2, 2);
  SupervisionLink link(pipe_[1], board, nullptr, /*supervisor=*/0);
  ForwardingWriter writer(std::make_unique<RecordingWriter>(events_), link, options_, plan_);
  run_two(writer);

  EXPECT_EQ(events_,
            (std::vector<std::string>{"run", "start a", "start b", "slow a", "end a", "end b"}));
  const std::vector<WireRecord> sent = messages();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<RunStartedRecord>(sent[0]));
  EXPECT_EQ(std::get<TestTimedOutRecord>(sent[1]).event, 3u);
  EXPECT_EQ(std::get<TestFinishedRecord>(sent[2]).event, 4u);
  EXPECT_EQ(std::get<TestFinishedRecord>(sent[3]).event, 5u);
  EXPECT_EQ(std::get<TestFinishedRecord>(sent[3]).result.captured_output.str(), "out");
  ASSERT_EQ(board.starts_logged.load(), 2u);
  EXPECT_EQ(board.start_log()[0].event.load(), 1u);
  EXPECT_EQ(board.start_log()[0].run_index.load(), 1u);
  EXPECT_EQ(board.start_log()[1].event.load(), 2u);
  EXPECT_EQ(board.start_log()[1].run_index.load(), 0u);
  EXPECT_EQ(board.events_begun.load(), 6u);
}

// A record larger than the ring goes by the pipe, a marker in the ring in its place: the
// supervisor takes it between the records sent before and after it. No wake-up is sent
// while the supervisor is not asleep on the pipe; one is once it is.
TEST_F(ForwardingWriterTest, ARecordLargerThanTheRingKeepsItsPlace) {
  SupervisionBoard& board = make_board(2, 2);
  SupervisionLink link(pipe_[1], board, nullptr, /*supervisor=*/0);
  ForwardingWriter writer(std::make_unique<RecordingWriter>(events_), link, options_, plan_);
  writer.run_started(2, std::nullopt);
  writer.test_started(a_);
  writer.test_started(b_);
  const std::string large(RecordRing::BYTES + 1000, 'x');
  writer.test_finished(CompletedTest{1, a_, TestOutcome::failed(), std::nullopt, large});
  board.ring.reader_asleep.store(1);
  writer.test_finished(CompletedTest{0, b_, TestOutcome::failed(), std::nullopt, "small"});
  EXPECT_EQ(board.ring.reader_asleep.load(), 0u);

  std::size_t by_pipe = 0;
  std::size_t wakes = 0;
  const std::vector<WireRecord> sent = messages(&by_pipe, &wakes);
  EXPECT_EQ(by_pipe, 1u);
  EXPECT_EQ(wakes, 1u);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<RunStartedRecord>(sent[0]));
  EXPECT_EQ(std::get<TestFinishedRecord>(sent[1]).result.captured_output.str(), large);
  EXPECT_EQ(std::get<TestFinishedRecord>(sent[2]).result.captured_output.str(), "small");
}

// With no room in the log, a start goes by message as before.
TEST_F(ForwardingWriterTest, StartsGoByMessageWhenTheLogIsFull) {
  SupervisionBoard& board = make_board(2, 1);
  SupervisionLink link(pipe_[1], board, nullptr, /*supervisor=*/0);
  ForwardingWriter writer(std::make_unique<RecordingWriter>(events_), link, options_, plan_);
  run_two(writer);

  const std::vector<WireRecord> sent = messages();
  ASSERT_EQ(sent.size(), 5u);
  const auto& started = std::get<TestStartedRecord>(sent[1]);
  EXPECT_EQ(started.run_index, 0u);
  EXPECT_EQ(started.test.name, "b");
  EXPECT_FALSE(started.benchmark);
  EXPECT_EQ(board.starts_logged.load(), 1u);
  EXPECT_EQ(board.start_log()[0].run_index.load(), 1u);
}

}  // namespace
