#include "platform/dialog_owner.h"

#include <algorithm>
#include <utility>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace Platform {
namespace {

DialogOwner owner;

// How often the owner is served while a dialog is open: every third frame at 60 Hz.
constexpr unsigned kServeIntervalMs = 50;

// The owner's window as GDK knows it (a new reference), or null: no owner window, one that is gone,
// or GTK not on X11.
GdkWindow* ownerWindow() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (owner.x11Window == 0 || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_window_foreign_new_for_display(display, owner.x11Window);
#else
  return nullptr;
#endif
}

// Moves the realized, not yet shown `dialog` to the middle of `parent`, within the work area of the
// parent's monitor.
void centreOver(GtkWindow* dialog, GdkWindow* parent) {
  int x = 0, y = 0, width = 0, height = 0, dialogWidth = 0, dialogHeight = 0;
  gdk_window_get_origin(parent, &x, &y);
  gdk_window_get_geometry(parent, nullptr, nullptr, &width, &height);
  gtk_window_get_size(dialog, &dialogWidth, &dialogHeight);
  x += (width - dialogWidth) / 2;
  y += (height - dialogHeight) / 2;
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(parent), parent)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    x = std::max(area.x, std::min(x, area.x + area.width - dialogWidth));
    y = std::max(area.y, std::min(y, area.y + area.height - dialogHeight));
  }
  gtk_window_move(dialog, x, y);
}

// A top-level window that GTK just realized: one without a GTK parent is put over the owner before
// it is sized and shown.
gboolean onRealize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* object = static_cast<GObject*>(g_value_get_object(params));
  if (!GTK_IS_WINDOW(object)) return TRUE;
  GtkWindow* dialog = GTK_WINDOW(object);
  if (gtk_window_get_window_type(dialog) != GTK_WINDOW_TOPLEVEL || gtk_window_get_transient_for(dialog) != nullptr) {
    return TRUE;
  }
  gtk_window_set_modal(dialog, TRUE);
  GdkWindow* parent = ownerWindow();
  if (parent == nullptr) {
    gtk_window_set_keep_above(dialog, TRUE);
    return TRUE;
  }
  gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(dialog)), parent);
  centreOver(dialog, parent);
  g_object_unref(parent);
  return TRUE;  // the hook stays for the next window
}

}  // namespace

void setDialogOwner(DialogOwner newOwner) { owner = std::move(newOwner); }

DialogOverOwner::DialogOverOwner()
    : closeWatch_(cancelGtkDialogs),
      realizeHook_(g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onRealize, nullptr,
                                              nullptr)),
      ownerTimer_(g_timeout_add(kServeIntervalMs, &DialogOverOwner::serveOwner, nullptr)) {}

DialogOverOwner::~DialogOverOwner() {
  g_source_remove(ownerTimer_);
  g_signal_remove_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), realizeHook_);
  serveOwner(nullptr);  // what reached the owner since the last turn is dropped too
}

int DialogOverOwner::serveOwner(void*) {
  if (owner.whileDialogOpen) owner.whileDialogOpen();
  return G_SOURCE_CONTINUE;
}

}  // namespace Platform
