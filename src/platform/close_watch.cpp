#include "platform/close_watch.h"

#include <utility>

#include <gtk/gtk.h>

#include "platform/app_window.h"

namespace Platform {
namespace {

// Well within the second that ending the application may take after SIGTERM.
constexpr unsigned kCheckIntervalMs = 100;

}  // namespace

CloseWatch::CloseWatch(std::function<void()> dismiss)
    : dismiss_(std::move(dismiss)), source_(g_timeout_add(kCheckIntervalMs, &CloseWatch::check, this)) {}

CloseWatch::~CloseWatch() { g_source_remove(source_); }

int CloseWatch::check(void* self) {
  if (AppWindow::closeRequested()) static_cast<CloseWatch*>(self)->dismiss_();
  return G_SOURCE_CONTINUE;
}

void cancelGtkDialogs() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) g_object_ref(w->data);  // a response may destroy one
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free_full(windows, g_object_unref);
}

}  // namespace Platform
