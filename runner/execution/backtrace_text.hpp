#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testrun {

// The names of the frames' functions, empty where none is known. A return address can
// lie just past its function (a call that never returns is the last instruction), so
// every frame is looked up one byte earlier except the innermost and `exact`, the frame
// a signal interrupted, whose address is that of the instruction itself.
std::vector<std::string> frame_functions(const std::vector<void*>& frames, std::size_t exact = 0);

// "stack backtrace:\n" and one line per frame from `first` on, numbered from 0: the
// function's name ("   0: name"; with `full`, "   0: 0xADDR - name"), or, for a frame
// without one, its place (file, offset, address) rather than nothing.
std::string backtrace_text(const std::vector<void*>& frames,
                           const std::vector<std::string>& functions, std::size_t first, bool full);

// The line after a short backtrace: the head, the backtrace setting's name, the tail.
inline constexpr std::string_view SHORT_NOTE_HEAD = "note: Some details are omitted, run with `";
inline constexpr std::string_view SHORT_NOTE_TAIL = "=full` for a verbose backtrace.\n";
std::string short_backtrace_note();

// A fatal signal's backtrace as a crash note shows it: the frames of the thread the
// signal ended, taken by its handler. A short one starts at `interrupted`, the address
// the signal interrupted, below the handler's own frames; when no frame is at that
// address (the system did not say, or the walk missed it) every frame is shown. Ends with
// the short backtrace's note, without a final line feed.
std::string crash_backtrace_text(const std::vector<void*>& frames, std::uintptr_t interrupted,
                                 bool full);

}  // namespace testrun
