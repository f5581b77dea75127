/*
 * Checks that Platform::nextLoopStep draws when the next frame time has come and the window is not
 * iconified, and otherwise returns a wait.
 */
#include "platform/frame_pacing.h"

#include <gtest/gtest.h>

namespace {

TEST(NextLoopStep, DrawsWhenAFrameIsDueAndNeverWhileIconified) {
  struct Case {
    const char* name;
    bool iconified;
    double now, nextFrame;
    bool draw;
    double wait;
  };
  const Case cases[] = {
      {"shown, frame due", false, 10.0, 10.0, true, 0.0},
      {"shown, frame overdue", false, 10.5, 10.0, true, 0.0},
      {"shown, frame ahead", false, 10.0, 10.016, false, 0.016},
      {"iconified, frame due", true, 10.5, 10.0, false, 0.25},
      {"iconified, frame ahead", true, 10.0, 10.016, false, 0.25},
  };
  for (const Case& c : cases) {
    const Platform::LoopStep step = Platform::nextLoopStep(c.iconified, c.now, c.nextFrame, 0.25);
    EXPECT_EQ(step.draw, c.draw) << c.name;
    // The wait is checked only when nothing is drawn: a shown window waits the gap, 10.016 - 10.0
    // = 0.016, while an iconified one waits the 0.25 passed in.
    if (!c.draw) {
      EXPECT_NEAR(step.wait, c.wait, 1e-12) << c.name;
    }
  }
}

}  // namespace
