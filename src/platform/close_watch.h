#pragma once

#include <functional>

namespace Platform {

// A modal dialog (a file chooser, an alert, the print dialog) runs its own event loop, in which the
// frame loop cannot see that the application was asked to close: SIGTERM and SIGINT only set a
// flag (AppWindow::requestClose). While a watch lives, that flag is checked every 100 ms on the
// GLib main context these loops run; once it is set, `dismiss` is called (and again at each check,
// for a dialog that opened another), so the dialog ends as if cancelled and the frame loop, which
// sees the flag right after, ends the application.
class CloseWatch {
 public:
  explicit CloseWatch(std::function<void()> dismiss);
  ~CloseWatch();
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

 private:
  static int check(void* self);

  std::function<void()> dismiss_;
  unsigned source_ = 0;
};

// Answers "Cancel" to every GTK dialog shown: what ends the dialogs of this application.
void cancelGtkDialogs();

}  // namespace Platform
