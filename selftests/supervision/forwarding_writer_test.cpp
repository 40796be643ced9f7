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
  void SetUp() override { ASSERT_EQ(::pipe2(pipe_, O_NONBLOCK), 0); }
  void TearDown() override {
    set_body_marks(nullptr, 0);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  SupervisionBoard& make_board(std::size_t registered, std::uint64_t start_capacity) {
    memory_.resize(SupervisionBoard::mapping_size(registered) / sizeof(std::uint64_t) + 1);
    auto* board = new (memory_.data()) SupervisionBoard;
    board->registered = registered;
    board->start_capacity = start_capacity;
    set_body_marks(board->body_marks(), registered);
    return *board;
  }

  // Every message the writer sent, decoded.
  std::vector<WireRecord> messages() {
    WireFrames frames;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
      frames.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::vector<WireRecord> records;
    while (std::optional<std::string> body = frames.next()) {
      std::optional<WireRecord> record = decode_record(*body);
      EXPECT_TRUE(record);
      if (record)
        records.push_back(std::move(*record));
    }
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
    plan.selected = plan.registered = 2;
    return plan;
  }

  TestDescriptor a_ = named("a");
  TestDescriptor b_ = named("b");
  RunPlan plan_ = shuffled(a_, b_);

  int pipe_[2] = {-1, -1};
  std::vector<std::uint64_t> memory_;
  std::vector<std::string> events_;
  RunOptions options_;
};

// A test's start costs no message: it is logged on the board with its event's number, and
// each later event's message carries its own, so the supervisor can put the starts back
// in place. The writer still sees every event in order.
TEST_F(ForwardingWriterTest, StartsAreLoggedAndEachTestCostsOneMessage) {
  SupervisionBoard& board = make_board(2, 2);
  SupervisionLink link(pipe_[1], board, nullptr);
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

// With no room in the log, a start goes by message as before.
TEST_F(ForwardingWriterTest, StartsGoByMessageWhenTheLogIsFull) {
  SupervisionBoard& board = make_board(2, 1);
  SupervisionLink link(pipe_[1], board, nullptr);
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
