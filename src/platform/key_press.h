#pragma once

#include <optional>

namespace Platform {

// The window system's code of the Escape key.
constexpr int kKeyEscape = 256;

// A key press as the application handles it (repeats of a held key are not presses).
struct KeyPress {
  int key = 0;  // the window system's key code; for letters their upper-case character
  bool ctrl = false;
  bool shift = false;
};

// The key press that GLFW's key callback reports with `key`, `action` and `mods`; nothing for a
// release or a repeat.
std::optional<KeyPress> keyPressOf(int key, int action, int mods);

}  // namespace Platform
