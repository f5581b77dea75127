#include "platform/key_press.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

// The window's key callback hands GLFW's key, action and modifiers over; only presses go on,
// each with its key code and its own Ctrl and Shift.
TEST(KeyPressOf, PressesKeepTheirKeyAndModifiersReleasesAndRepeatsAreNone) {
  struct Case {
    int key, action, mods;
    bool isPress, ctrl, shift;
  };
  const Case cases[] = {
      {GLFW_KEY_Q, GLFW_PRESS, GLFW_MOD_CONTROL, true, true, false},
      {GLFW_KEY_O, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, true, true, true},
      {GLFW_KEY_O, GLFW_PRESS, GLFW_MOD_SHIFT | GLFW_MOD_NUM_LOCK, true, false, true},
      {GLFW_KEY_Y, GLFW_PRESS, 0, true, false, false},
      {GLFW_KEY_DELETE, GLFW_PRESS, GLFW_MOD_ALT, true, false, false},
      {GLFW_KEY_Q, GLFW_RELEASE, GLFW_MOD_CONTROL, false, false, false},
      {GLFW_KEY_Y, GLFW_REPEAT, 0, false, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<Platform::KeyPress> press = Platform::keyPressOf(c.key, c.action, c.mods);
    ASSERT_EQ(press.has_value(), c.isPress) << "key " << c.key << " action " << c.action;
    if (!press) continue;
    EXPECT_EQ(press->key, c.key);
    EXPECT_EQ(press->ctrl, c.ctrl) << "key " << c.key << " mods " << c.mods;
    EXPECT_EQ(press->shift, c.shift) << "key " << c.key << " mods " << c.mods;
  }
  EXPECT_EQ(GLFW_KEY_Q, 'Q') << "letters are their upper-case characters";
}
