/*
 * Puts the board back to its starting state field by field. The stores are separate, so a process
 * that read the board meanwhile could see old and new values mixed.
 */
#include "runner/supervision/board_reset.hpp"

#include "runner/execution/body_marks.hpp"

namespace testrun {

void clear_board(SupervisionBoard& board, std::size_t slots) {
  board.slots = slots;
  board.start_capacity = SupervisionBoard::start_capacity_for(slots);
  board.ended.store(0);
  board.end_status.store(0);
  board.run_finished.store(0);
  board.link_lost.store(0);
  board.events_begun.store(0);
  board.event_open.store(0);
  board.event_start.store(0);
  board.event_end.store(0);
  board.dying_body.store(0);
  board.crash.clear();
  board.starts_logged.store(0);
  board.reason_size.store(0);
  board.console.bytes.store(0);
  // A line feed rather than 0: a console with nothing written yet stands at the start of a line.
  board.console.last_byte.store('\n');
  board.console.in_write.store(0);
  board.console.ending.store(0);
  board.console.pending_at.store(0);
  board.console.pending_size.store(0);
  board.ring.written.store(0);
  board.ring.taken.store(0);
  board.ring.reader_asleep.store(0);
  board.ring.reader_called.store(0);
  board.ring.closed.store(0);
  // Needed because blame is read from these marks: a stale one would make a test look begun.
  for (std::size_t i = 0; i < slots; ++i)
    board.body_marks()[i].store(body_mark::NOT_STARTED);
}

}  // namespace testrun
