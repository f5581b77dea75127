#pragma once

namespace Platform {

// What the window's frame loop does next: draw a frame now, or wait for events at most `wait`
// seconds and ask again.
struct LoopStep {
  bool draw = false;
  double wait = 0.0;
};

// While the window is shown a frame is due at `nextFrame` (seconds, same clock as `now`); while it
// is iconified no frame is drawn and the loop waits up to `iconifiedWait` for an event.
LoopStep nextLoopStep(bool iconified, double now, double nextFrame, double iconifiedWait);

}  // namespace Platform
