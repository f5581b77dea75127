#pragma once

#include <vector>

#include "platform/key_press.h"

namespace UI {

enum class MenuCommand { None, Quit, OpenRaw, OpenProprietary, SaveProcessed, LoadProcessed, PrintReport };

// The command that a key press asks for: Ctrl+Q quits, Ctrl+O opens a raw recording, Ctrl+I a
// proprietary one, Ctrl+S saves, Ctrl+Shift+O loads, Ctrl+P prints.
MenuCommand shortcutCommand(const Platform::KeyPress& press);

// The main menu bar of the full-window window ("Quor.NMR" and "File"). Returns the commands of
// this frame in order: the shortcuts among the key presses of this frame (they work whatever tab is
// selected, however short the press; see key_presses.h), then the menu item chosen.
std::vector<MenuCommand> drawMainMenu();

// Runs a menu command with the application's globals.
void runMenuCommand(MenuCommand command);

}  // namespace UI

// The menu actions.
void obj_openRawData();
void obj_openProprietaryData();
void obj_saveProcessedData();
void obj_loadProcessedData();
void obj_printReport();
