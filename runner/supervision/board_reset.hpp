#pragma once

#include <cstddef>

#include "runner/supervision/supervision_board.hpp"

namespace testrun {

// The board for a test process that starts: nothing of an earlier one's run is left on
// it (its sizes are put back too: a test may have written them); where the shared output
// file ends stays.
// `slots`: the plan's board slots, one per run.
void clear_board(SupervisionBoard& board, std::size_t slots);

}  // namespace testrun
