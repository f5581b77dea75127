#pragma once

#include <string>

namespace UI {

// Tells the user `message`, which is not an error of an opening (a settings file, the molecule
// database at start-up, the files an opening left out): the frame's next notice check shows it in
// an alert of its own. A message that waits
// for that check already is kept: the new one follows it on its own line. Main thread only.
void noticeAtNextFrame(const std::string& message);

// The frame's notice check: the waiting messages are shown as one modal alert "Error" with the
// buttons "Ok" and "Cancel", queued on the main thread so that it opens outside the frame.
void showWaitingNotice();

}  // namespace UI
