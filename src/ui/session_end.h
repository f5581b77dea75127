#pragma once

#include <chrono>

namespace UI {

// The end of a run, once the window is closed: waits at most `limit` for the running job to end
// (see Jobs::finishJobsForExit), then writes the layout file, whether the job ended or not. False
// when the job still runs: it is abandoned and its result dropped, and the caller must end the
// process at once, without running destructors.
bool endSession(std::chrono::steady_clock::duration limit);

}  // namespace UI
