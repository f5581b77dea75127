/*
 * Turns the main menu bar and the Ctrl shortcuts into one list of MenuCommand values per frame,
 * and runs each command through the global free functions at the end. drawMainMenu reads the
 * frame's key presses before it draws the bar, so the caller gets the shortcut commands first and
 * the clicked item last, then passes each one to runMenuCommand.
 */
#include "ui/main_menu.h"

#include <imgui.h>

#include "platform/app_window.h"
#include "ui/app_state.h"
#include "ui/jobs.h"
#include "ui/key_presses.h"
#include "ui/reports.h"

namespace UI {
namespace {

struct MenuItem {
  const char* label;
  const char* shortcut;
  MenuCommand command;
};

// The File items in the order they are drawn; each shortcut text is only displayed, and
// shortcutCommand is what acts on the key.
constexpr MenuItem kFileItems[] = {
    {"Open Raw", "Ctrl+O", MenuCommand::OpenRaw},
    {"Open Proprietary", "Ctrl+I", MenuCommand::OpenProprietary},
    {"Save Preprocessed", "Ctrl+S", MenuCommand::SaveProcessed},
    {"Load Preprocessed", "Ctrl+Shift+O", MenuCommand::LoadProcessed},
};

}  // namespace

MenuCommand shortcutCommand(const Platform::KeyPress& press) {
  // Without Ctrl no key is a shortcut. With Ctrl, Shift changes only 'O' (Ctrl+Shift+O loads) and
  // turns every other letter into None, so Ctrl+Shift+S saves nothing.
  if (!press.ctrl) return MenuCommand::None;
  const bool shift = press.shift;
  switch (press.key) {
    case 'Q': return shift ? MenuCommand::None : MenuCommand::Quit;
    case 'O': return shift ? MenuCommand::LoadProcessed : MenuCommand::OpenRaw;
    case 'I': return shift ? MenuCommand::None : MenuCommand::OpenProprietary;
    case 'S': return shift ? MenuCommand::None : MenuCommand::SaveProcessed;
    case 'P': return shift ? MenuCommand::None : MenuCommand::PrintReport;
    default: return MenuCommand::None;
  }
}

std::vector<MenuCommand> drawMainMenu() {
  std::vector<MenuCommand> chosen;
  // Each press gives its own command, so two Ctrl+S taps before one frame return SaveProcessed
  // twice. They are collected before BeginMenuBar, so shortcuts still count in a frame where the
  // bar is not drawn.
  for (const Platform::KeyPress& press : keyPressesOfThisFrame()) {
    const MenuCommand command = shortcutCommand(press);
    if (command != MenuCommand::None) chosen.push_back(command);
  }
  if (!ImGui::BeginMenuBar()) return chosen;
  if (ImGui::BeginMenu("Quor.NMR")) {
    if (ImGui::MenuItem("Quit Quor.NMR", "Ctrl+Q")) chosen.push_back(MenuCommand::Quit);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("File")) {
    for (const MenuItem& item : kFileItems) {
      if (ImGui::MenuItem(item.label, item.shortcut)) chosen.push_back(item.command);
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Print report", "Ctrl+P")) chosen.push_back(MenuCommand::PrintReport);
    ImGui::EndMenu();
  }
  ImGui::EndMenuBar();
  return chosen;
}

void runMenuCommand(MenuCommand command) {
  switch (command) {
    case MenuCommand::Quit: Platform::AppWindow::requestClose(); break;
    case MenuCommand::OpenRaw: obj_openRawData(); break;
    case MenuCommand::OpenProprietary: obj_openProprietaryData(); break;
    case MenuCommand::SaveProcessed: obj_saveProcessedData(); break;
    case MenuCommand::LoadProcessed: obj_loadProcessedData(); break;
    case MenuCommand::PrintReport: obj_printReport(); break;
    case MenuCommand::None: break;
  }
}

}  // namespace UI

// The event argument is nullptr here, unlike the second recording's load in the matching dialog,
// which passes its finished event.
void obj_openRawData() { UI::openAndLoadData(readPath, RAW, processingPipeData, moleculesDB, progressBar, nullptr); }

void obj_openProprietaryData() {
  UI::openAndLoadData(readPath, PROPRIETARY, processingPipeData, moleculesDB, progressBar, nullptr);
}

void obj_saveProcessedData() { UI::saveProcessedDialog(processingPipeData, nullptr); }

void obj_loadProcessedData() { UI::loadProcessedDialog(processingPipeData, nullptr, readPath); }

void obj_printReport() { UI::printDefaultReport(processingPipeData, moleculesDB); }
