/*
 * Checks that UI::shortcutCommand turns each listed key press into its menu command, and into None
 * when Ctrl is missing or the key has no shortcut.
 */
#include <gtest/gtest.h>

#include "ui/main_menu.h"

using UI::MenuCommand;

TEST(MainMenuShortcuts, CtrlKeysChooseTheMenuItems) {
  struct Case {
    Platform::KeyPress press;
    MenuCommand command;
  };
  // Ctrl+Shift+O and Ctrl+Shift+S show that Shift must match too: with it, the key picks another
  // command or none.
  const Case cases[] = {
      {{.key = 'Q', .ctrl = true}, MenuCommand::Quit},
      {{.key = 'O', .ctrl = true}, MenuCommand::OpenRaw},
      {{.key = 'I', .ctrl = true}, MenuCommand::OpenProprietary},
      {{.key = 'S', .ctrl = true}, MenuCommand::SaveProcessed},
      {{.key = 'O', .ctrl = true, .shift = true}, MenuCommand::LoadProcessed},
      {{.key = 'P', .ctrl = true}, MenuCommand::PrintReport},
      {{.key = 'O'}, MenuCommand::None},
      {{.key = 'O', .shift = true}, MenuCommand::None},
      {{.key = 'S', .ctrl = true, .shift = true}, MenuCommand::None},
      {{.key = 'X', .ctrl = true}, MenuCommand::None},
  };
  for (const Case& c : cases) {
    // The streamed modifiers and key name the failing case in the message.
    EXPECT_EQ(UI::shortcutCommand(c.press), c.command)
        << "ctrl " << c.press.ctrl << " shift " << c.press.shift << " key " << char(c.press.key);
  }
}
