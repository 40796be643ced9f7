#pragma once

#include <string>

namespace testrun {

// Registers a live session of the suite process under `home`: veskery/<id>/ready (empty)
// and veskery/<id>/info.json. Aborts the check on any file-system failure.
void write_live_session(const std::string& home, const std::string& id,
                        const std::string& session_id);

}  // namespace testrun
