#include "ui/frame_notice.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/globals.h"
#include "platform/job_queues.h"
#include "ui/jobs.h"
#include "ui/stub_dialogs.h"

namespace {

// A notice is not about an opening: it gets its own alert, without the opening error's words, also
// when a job's error waits beside it, and each is shown once.
TEST(FrameNotice, IsShownOnceInAnAlertOfItsOwnBesideAJobsError) {
  StubDialogs dialogs;
  ProcessingExceptions.throwError(std::runtime_error("No valid files found!"));
  UI::noticeAtNextFrame("Changes to the settings are not saved");
  UI::noticeAtNextFrame("and a second message");

  for (int frame = 0; frame < 2; ++frame) {
    UI::handleProcessingEcxeption();
    UI::showWaitingNotice();
    Jobs::mainQueue().drain();
  }

  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[0].text, "An error occured while opening: No valid files found!");
  EXPECT_EQ(dialogs.alerts[1].message, "Error");
  EXPECT_EQ(dialogs.alerts[1].text, "Changes to the settings are not saved\nand a second message");
}

}  // namespace
