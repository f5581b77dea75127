#pragma once

#include <string>

namespace UI {

// Shows `message` to the user in the frame's error alert, the way a job's error reaches it (see
// handleProcessingEcxeption); before the first frame, at that frame. A message that waits for the
// alert already, such as the database's at start-up, is kept: the new one follows it on its own
// line.
void noticeAtFirstFrame(const std::string& message);

}  // namespace UI
