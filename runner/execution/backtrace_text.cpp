/*
 * Renders raw frame addresses as backtrace text. For a crash, the interrupted frame is located
 * first, then the frames are named, laid out and, in a short backtrace, followed by the note.
 * Names and frames are matched by index, so both vectors must keep the same length and order.
 */
#include "runner/execution/backtrace_text.hpp"

#include <algorithm>
#include <cstdio>

#include "runner/core/settings_snapshot.hpp"
#include "runner/execution/stack_frames.hpp"
#include "runner/execution/symbol_names.hpp"

namespace testrun {

std::vector<std::string> frame_functions(const std::vector<void*>& frames, std::size_t exact) {
  std::vector<std::string> functions;
  functions.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // With `exact` 3, frames 0 and 3 are looked up as they are, frames 1, 2 and 4 one byte lower.
    const char* address = static_cast<const char*>(frames[i]) - (i > 0 && i != exact ? 1 : 0);
    functions.push_back(function_name_at(address));
  }
  return functions;
}

std::string backtrace_text(const std::vector<void*>& frames,
                           const std::vector<std::string>& functions, std::size_t first,
                           bool full) {
  const std::vector<std::string> places = describe_frames(frames);
  std::string text = "stack backtrace:\n";
  int shown = 0;
  // `shown` numbers the lines apart from `i`: with `first` 3, frame 3 prints as 0.
  for (std::size_t i = first; i < frames.size(); ++i) {
    char prefix[64];
    if (full) {
      std::snprintf(prefix, sizeof prefix, "%4d: %p - ", shown, frames[i]);
    } else {
      std::snprintf(prefix, sizeof prefix, "%4d: ", shown);
    }
    text += prefix;
    text += functions[i].empty() ? places[i] : functions[i];
    text += '\n';
    ++shown;
  }
  return text;
}

std::string short_backtrace_note() {
  std::string note(SHORT_NOTE_HEAD);
  note += BACKTRACE_SETTING;
  note += SHORT_NOTE_TAIL;
  return note;
}

std::string crash_backtrace_text(const std::vector<void*>& frames, std::uintptr_t interrupted,
                                 bool full) {
  const auto at = std::find_if(frames.begin(), frames.end(), [&](void* frame) {
    return interrupted != 0 && reinterpret_cast<std::uintptr_t>(frame) == interrupted;
  });
  // Without a match this is frames.size(), an index no frame has, so only frame 0 keeps its exact
  // address.
  const auto exact = static_cast<std::size_t>(at - frames.begin());
  const std::size_t first = full || at == frames.end() ? 0 : exact;
  std::string text = backtrace_text(frames, frame_functions(frames, exact), first, full);
  if (!full)
    text += short_backtrace_note();
  // The header, each frame line and the note all end in a line feed, so this removes just that.
  text.pop_back();
  return text;
}

}  // namespace testrun
