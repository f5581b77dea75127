#pragma once

#include <string>
#include <vector>

namespace Platform {

enum class DialogResult { Okay, Cancel, Error };

// One entry of a file dialog's filter list: a display name and comma-separated extensions.
struct DialogFilter {
  std::string name;
  std::string extensions;
};

// What a file or folder dialog returns: on Okay the chosen path, on Error the error's text.
struct PathChoice {
  DialogResult result = DialogResult::Cancel;
  std::string path;
  std::string error;
};

// The native dialogs the interface uses. All calls are made on the main thread, outside a frame.
// Tests install a stub with `setDialogs`.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual PathChoice pickFolder() = 0;
  virtual PathChoice openFile(const std::vector<DialogFilter>& filters) = 0;
  virtual PathChoice saveFile(const std::vector<DialogFilter>& filters, const std::string& defaultName) = 0;
  // A modal alert with a message, two buttons and an informative text shown as plain text.
  virtual void alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
                     const std::string& informativeText) = 0;
};

// The dialogs in use: GTK 3's unless a test installed others.
Dialogs& dialogs();
// Installs `replacement` (not owned); nullptr restores the GTK dialogs.
void setDialogs(Dialogs* replacement);

}  // namespace Platform
