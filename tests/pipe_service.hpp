#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "runner/execution/frame_thread.hpp"

namespace testrun {

// The threads that serve one run of a program: a reader on each output pipe and, when
// there is input, a writer on the input pipe, over a platform's pipe ends (`End`,
// move-only, closed when destroyed). Windows uses it, having no poll over anonymous
// pipes; POSIX serves the pipes from the calling thread instead.
template <class End, class Output>
class PipeService {
 public:
  // Starts the threads: `read(End, Output&)` drains an output end into its output,
  // `write(End, std::string_view)` writes the input. Returns once the input is written
  // (a failed write is the writer's business) and its end closed. An end that did not
  // get a thread is closed instead, so that the program still ends.
  template <class Read, class Write>
  PipeService(End out, End err, End in, const std::optional<std::string>& input, Read read,
              Write write) {
    FrameThread writer;
    try {
      readers_.reserve(2);
      readers_.emplace_back([end = std::make_shared<End>(std::move(out)), this, read] {
        read(std::move(*end), out_);
      });
      readers_.emplace_back([end = std::make_shared<End>(std::move(err)), this, read] {
        read(std::move(*end), err_);
      });
      if (input) {
        writer = FrameThread([end = std::make_shared<End>(std::move(in)),
                              bytes = std::string_view(*input),
                              write] { write(std::move(*end), bytes); });
      }
    } catch (const std::system_error& e) {
      thread_error_ = e.code().value();
    }
    // Before waiting for the writer: a program that cannot write its output could
    // otherwise never read its input.
    close(out);
    close(err);
    if (writer.joinable())
      writer.join();
  }
  PipeService(const PipeService&) = delete;
  PipeService& operator=(const PipeService&) = delete;
  ~PipeService() { join(); }

  // Waits for both readers: the outputs are complete afterwards.
  void join() {
    for (FrameThread& reader : readers_) {
      if (reader.joinable())
        reader.join();
    }
  }
  // The error number of a thread that could not be started.
  std::optional<int> thread_error() const { return thread_error_; }
  Output& out() { return out_; }
  Output& err() { return err_; }

 private:
  static void close(End& end) { End closed = std::move(end); }

  Output out_;
  Output err_;
  std::vector<FrameThread> readers_;
  std::optional<int> thread_error_;
};

}  // namespace testrun
