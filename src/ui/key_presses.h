#pragma once

#include <vector>

#include "platform/key_press.h"

// Key presses reach the application as the window receives them, between frames, so a key pressed
// and released before the next frame starts still counts (Dear ImGui's key state misses such a
// tap). Each press belongs to the first frame that starts after it, and to no other: a press that
// frame does not use is gone. Main thread only; the Dear ImGui context must exist.
namespace UI {

// Called for every key press the window receives.
void queueKeyPress(const Platform::KeyPress& press);

// Inside a frame: the presses that belong to it, oldest first.
std::vector<Platform::KeyPress> keyPressesOfThisFrame();

// Inside a frame: whether `key` was pressed for it (with any modifiers).
bool keyPressedThisFrame(int key);

}  // namespace UI
