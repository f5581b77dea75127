#include <gtest/gtest.h>

#include "ui/main_menu.h"

using UI::MenuCommand;

TEST(MainMenuShortcuts, CtrlKeysChooseTheMenuItems) {
  struct Case {
    bool ctrl, shift;
    int key;
    MenuCommand command;
  };
  const Case cases[] = {
      {true, false, 'Q', MenuCommand::Quit},          {true, false, 'O', MenuCommand::OpenRaw},
      {true, false, 'I', MenuCommand::OpenProprietary}, {true, false, 'S', MenuCommand::SaveProcessed},
      {true, true, 'O', MenuCommand::LoadProcessed},  {true, false, 'P', MenuCommand::PrintReport},
      {false, false, 'O', MenuCommand::None},         {false, true, 'O', MenuCommand::None},
      {true, true, 'S', MenuCommand::None},           {true, false, 'X', MenuCommand::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UI::shortcutCommand(c.ctrl, c.shift, c.key), c.command)
        << "ctrl " << c.ctrl << " shift " << c.shift << " key " << char(c.key);
  }
}
