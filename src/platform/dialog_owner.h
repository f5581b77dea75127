#pragma once

#include <functional>

#include "platform/close_watch.h"

namespace Platform {

// The window the dialogs belong to: its X11 window (0 where it has none, for example on Wayland)
// and what keeps it served while a dialog runs its own loop.
struct DialogOwner {
  unsigned long x11Window = 0;
  std::function<void()> whileDialogOpen;
};

// Set by the main window once it exists; an empty owner once it is gone.
void setDialogOwner(DialogOwner owner);

// Lives around the loop of a modal dialog (a chooser, an alert, the print dialog). Every GTK window
// shown meanwhile without a GTK parent (the dialog itself, or one that GTK makes inside its loop)
// is made modal to the owner, transient for it and centred over it, so that a window manager keeps
// it above the owner; without an owner window it is kept above all windows. The owner's
// `whileDialogOpen` runs every few frames meanwhile, and a request to close the application
// cancels the dialogs (CloseWatch).
class DialogOverOwner {
 public:
  DialogOverOwner();
  ~DialogOverOwner();
  DialogOverOwner(const DialogOverOwner&) = delete;
  DialogOverOwner& operator=(const DialogOverOwner&) = delete;

 private:
  static int serveOwner(void*);

  CloseWatch closeWatch_;
  unsigned long realizeHook_ = 0;
  unsigned ownerTimer_ = 0;
};

}  // namespace Platform
