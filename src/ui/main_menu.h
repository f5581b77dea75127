#pragma once

#include <vector>

namespace UI {

enum class MenuCommand { None, Quit, OpenRaw, OpenProprietary, SaveProcessed, LoadProcessed, PrintReport };

// The command that a key press with the given modifiers asks for: Ctrl+Q quits, Ctrl+O opens a
// raw recording, Ctrl+I a proprietary one, Ctrl+S saves, Ctrl+Shift+O loads, Ctrl+P prints.
// `key` is the window system's key code (for letters their upper-case character).
MenuCommand shortcutCommand(bool ctrl, bool shift, int key);

// Called for every key press the window receives (not for repeats): a shortcut is queued for the
// next frame, so a press released before that frame starts is not lost. Main thread only.
void queueShortcutKey(bool ctrl, bool shift, int key);

// The main menu bar of the full-window window ("Quor.NMR" and "File"). Returns the commands of
// this frame in order: the shortcuts queued since the last frame (they work whatever tab is
// selected), then the menu item chosen.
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
