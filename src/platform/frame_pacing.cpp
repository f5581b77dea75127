/*
 * Picks drawing or waiting from the window's state and the frame clock.
 */
#include "platform/frame_pacing.h"

namespace Platform {

LoopStep nextLoopStep(bool iconified, double now, double nextFrame, double iconifiedWait) {
  if (iconified) return {false, iconifiedWait};
  if (now >= nextFrame) return {true, 0.0};
  // With now 2.0 and nextFrame 2.016, it waits 0.016 seconds.
  return {false, nextFrame - now};
}

}  // namespace Platform
