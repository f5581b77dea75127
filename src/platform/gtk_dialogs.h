#pragma once

#include "platform/dialogs.h"

namespace Platform {

// The dialogs on GTK 3: file choosers and a message dialog, each run modally. The choosers open in
// the folder of the last choice, or the working directory at first.
class GtkDialogs final : public Dialogs {
 public:
  PathChoice pickFolder() override;
  PathChoice openFile(const std::vector<DialogFilter>& filters) override;
  PathChoice saveFile(const std::vector<DialogFilter>& filters, const std::string& defaultName) override;
  void alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
             const std::string& informativeText) override;
};

// Initialises GTK once, leaving the process's C locale as it is; false when no display can be
// opened.
bool ensureGtk();
// Lets GTK finish pending work (for example hiding a closed dialog).
void flushGtkEvents();

}  // namespace Platform
