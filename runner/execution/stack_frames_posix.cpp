/*
 * Walks the calling thread's stack with the C library's backtrace functions and turns the
 * addresses into one text per frame.
 */
#include "runner/execution/stack_frames.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace testrun {

std::vector<void*> capture_stack_frames(int limit) {
  std::vector<void*> frames(static_cast<std::size_t>(limit));
  const int count = ::backtrace(frames.data(), limit);
  frames.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  return frames;
}

std::vector<std::string> describe_frames(const std::vector<void*>& frames) {
  if (frames.empty())
    return {};  // the C library's call takes no empty list
  const int count = static_cast<int>(frames.size());
  // The call returns one malloc'd block that holds both the pointers and the strings, so a single
  // free releases it, after the copies are made.
  std::unique_ptr<char*, void (*)(void*)> symbols(
      ::backtrace_symbols(const_cast<void* const*>(frames.data()), count), std::free);
  std::vector<std::string> texts(frames.size());
  if (symbols) {
    for (int i = 0; i < count; ++i)
      texts[static_cast<std::size_t>(i)] = symbols.get()[i];
  }
  return texts;
}

}  // namespace testrun
