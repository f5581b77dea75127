#pragma once

namespace UI {

enum class MenuCommand { None, Quit, OpenRaw, OpenProprietary, SaveProcessed, LoadProcessed, PrintReport };

// The command that a key press with the given modifiers asks for: Ctrl+Q quits, Ctrl+O opens a
// raw recording, Ctrl+I a proprietary one, Ctrl+S saves, Ctrl+Shift+O loads, Ctrl+P prints.
// `key` is the platform backend's key index (for letters their upper-case character).
MenuCommand shortcutCommand(bool ctrl, bool shift, int key);

// The main menu bar of the full-window window ("Quor.NMR" and "File"), plus the keyboard
// shortcuts, which work whatever tab is selected. Returns the command chosen in this frame.
MenuCommand drawMainMenu();

// Runs a menu command with the application's globals.
void runMenuCommand(MenuCommand command);

}  // namespace UI

// The menu actions.
void obj_openRawData();
void obj_openProprietaryData();
void obj_saveProcessedData();
void obj_loadProcessedData();
void obj_printReport();
