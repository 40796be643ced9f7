#include "runner/core/console_track.hpp"

namespace testrun {
namespace {

ConsoleTrack* g_track = nullptr;
bool g_atomic_pieces = false;

}  // namespace

void track_console(ConsoleTrack* track, bool atomic_pieces) {
  g_track = track;
  g_atomic_pieces = atomic_pieces;
}

ConsoleTrack* console_track() {
  return g_track;
}

bool console_track_atomic_pieces() {
  return g_atomic_pieces;
}

}  // namespace testrun
