/*
 * Ends the run: waits up to limit for the running job, writes the layout file either way, and logs
 * a warning if the job was abandoned.
 */
#include "ui/session_end.h"

#include <spdlog/spdlog.h>

#include "platform/job_queues.h"
#include "ui/layout_file.h"

namespace UI {

bool endSession(std::chrono::steady_clock::duration limit) {
  const bool jobsEnded = Jobs::finishJobsForExit(limit);
  saveLayoutFile(true);
  if (!jobsEnded) spdlog::warn("The running job was abandoned at exit; its result is dropped");
  return jobsEnded;
}

}  // namespace UI
