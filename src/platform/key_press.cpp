/*
 * Turns GLFW's key callback arguments into the application's key presses, and checks at compile
 * time that the Escape constant matches GLFW's.
 */
#include "platform/key_press.h"

#include <GLFW/glfw3.h>

namespace Platform {

static_assert(kKeyEscape == GLFW_KEY_ESCAPE);

std::optional<KeyPress> keyPressOf(int key, int action, int mods) {
  if (action != GLFW_PRESS) return std::nullopt;
  return KeyPress{.key = key, .ctrl = (mods & GLFW_MOD_CONTROL) != 0, .shift = (mods & GLFW_MOD_SHIFT) != 0};
}

}  // namespace Platform
