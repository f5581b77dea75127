// The real GTK dialogs under a private Xvfb server, driven from inside their own loops as a user
// would drive them: where each one shows up, and what the folder chooser takes when a location is
// typed (Ctrl+L) and Return pressed.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/close_watch.h"
#include "platform/dialog_owner.h"
#include "platform/gtk_dialogs.h"
#include "platform/printing.h"
#include "support/private_xvfb.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// What to do with each window GTK shows, once it is on screen.
std::function<void(GtkWindow*)> onShown;

gboolean onMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* object = static_cast<GObject*>(g_value_get_object(params));
  if (GTK_IS_WINDOW(object) && gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL) {
    g_idle_add(
        [](gpointer window) {
          onShown(GTK_WINDOW(window));
          return G_SOURCE_REMOVE;
        },
        object);
  }
  return TRUE;
}

// Starts GTK in the child process and calls `shown` for each window it shows from then on.
void watchWindows(std::function<void(GtkWindow*)> shown) {
  alarm(60);  // a dialog that never ends ends the child
  if (!Platform::ensureGtk()) {
    std::fprintf(stderr, "no display\n");
    std::_Exit(1);
  }
  onShown = std::move(shown);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}

GtkWidget* findChooserWidget(GtkWidget* widget) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
    found = findChooserWidget(GTK_WIDGET(c->data));
  }
  g_list_free(children);
  return found;
}

// Runs the application's folder chooser with `location` typed and Return pressed; a message shown
// over it (a refusal) is read and ends both. Reports on standard error.
[[noreturn]] void chooseTyped(const std::string& location) {
  std::string refusal;
  watchWindows([&](GtkWindow* window) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(window)) {
      g_signal_emit_by_name(findChooserWidget(GTK_WIDGET(window)), "location-popup", location.c_str());
      g_signal_emit_by_name(gtk_window_get_focus(window), "activate");
    } else if (GTK_IS_MESSAGE_DIALOG(window)) {
      gchar* text = nullptr;
      g_object_get(window, "text", &text, nullptr);
      refusal = text != nullptr ? text : "";
      g_free(text);
      Platform::cancelGtkDialogs();
    }
  });
  const Platform::PathChoice choice = Platform::GtkDialogs().pickFolder();
  std::fprintf(stderr, "answer: %s; refusal: %s\n",
               choice.result == Platform::DialogResult::Okay ? choice.path.c_str() : "none", refusal.c_str());
  std::_Exit(0);
}

// The X11 window that `window` is transient for, or 0.
unsigned long transientFor(GdkWindow* window) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  unsigned long parent = 0;
  if (gdk_property_get(window, gdk_atom_intern_static_string("WM_TRANSIENT_FOR"), GDK_NONE, 0, 1, FALSE, &type,
                       &format, &length, &data) &&
      data != nullptr && length > 0) {
    parent = *reinterpret_cast<unsigned long*>(data);
  }
  g_free(data);
  return parent;
}

// Whether the window manager is asked to keep `window` above the others.
bool keptAbove(GdkWindow* window) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  bool above = false;
  if (gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"), GDK_NONE, 0, 64, FALSE, &type,
                       &format, &length, &data)) {
    const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
    for (gint i = 0; i < length / static_cast<gint>(sizeof(GdkAtom)); ++i) {
      above = above || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
    }
  }
  g_free(data);
  return above;
}

// The application's dialogs, each shown with a main window (or without one) and cancelled once it
// is on screen.
struct ShownDialog {
  const char* name;
  void (*show)();
};

const ShownDialog kDialogs[] = {
    {"alert", [] { Platform::GtkDialogs().alert("Error", "Ok", "Cancel", "text"); }},
    {"folder chooser", [] { Platform::GtkDialogs().pickFolder(); }},
    {"save chooser", [] { Platform::GtkDialogs().saveFile({}, "unnamed.qnmr"); }},
    {"print dialog", [] { Platform::printText("text", "job"); }},
};

// The middle of `window` on the screen.
std::pair<int, int> middle(GdkWindow* window) {
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return {x + gdk_window_get_width(window) / 2, y + gdk_window_get_height(window) / 2};
}

// Shows the dialog with a main window, its owner when `withOwner`, and reports how the dialog
// stands to it on standard error.
[[noreturn]] void showOverMainWindow(const ShownDialog& dialog, bool withOwner) {
  int served = 0;
  std::string report = "not shown";
  GtkWidget* main = nullptr;
  watchWindows([&](GtkWindow* shown) {
    if (gtk_window_get_transient_for(shown) != nullptr || !GTK_IS_DIALOG(shown)) return;
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(shown));
    const auto [x, y] = middle(own);
    const auto [mainX, mainY] = middle(gtk_widget_get_window(main));
    const int dx = x - mainX, dy = y - mainY;
    report = std::string("modal: ") + (gtk_window_get_modal(shown) ? "yes" : "no") +
             "; transient for the main window: " + (transientFor(own) != 0 ? "yes" : "no") +
             "; centred: " + (std::abs(dx) <= 1 && std::abs(dy) <= 1 ? "yes" : "no") +
             "; kept above: " + (keptAbove(own) ? "yes" : "no");
    Platform::cancelGtkDialogs();
  });
  main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(main), 200, 150);
  gtk_window_set_default_size(GTK_WINDOW(main), 800, 600);
  gtk_widget_show(main);
  Platform::flushGtkEvents();
  if (withOwner) {
    Platform::setDialogOwner({GDK_WINDOW_XID(gtk_widget_get_window(main)), [&] { ++served; }});
  }
  dialog.show();
  std::fprintf(stderr, "%s; main window served: %s\n", report.c_str(), served > 0 ? "yes" : "no");
  std::_Exit(0);
}

// GTK keeps its display for the rest of a process: each dialog runs in a child process, forked
// from a test process in which GTK has not started.
class GtkDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TestSupport::PrivateXvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK holds another display in this process";
    GTEST_FLAG_SET(death_test_style, "fast");
    xvfb_.useForGtk();
  }

  TestSupport::PrivateXvfb xvfb_;
  TestSupport::ScratchFolder scratch_;
};

using FolderChooser = GtkDialogsTest;

using DialogOverMainWindow = GtkDialogsTest;

}  // namespace

TEST_F(FolderChooser, TakesATypedFolderOnlyWhenItExistsAndMakesNone) {
  const std::string recording = scratch_.file("recording");
  fs::create_directory(recording);
  EXPECT_EXIT(chooseTyped(recording), testing::ExitedWithCode(0), "answer: " + recording + "; refusal: \n");

  const std::string typo = scratch_.file("typo_folder");
  EXPECT_EXIT(chooseTyped(typo), testing::ExitedWithCode(0),
              "answer: none; refusal: The folder " + typo + " does not exist\n");
  EXPECT_FALSE(fs::exists(typo));
}

TEST_F(DialogOverMainWindow, IsModalTransientForItAndCentredOverIt) {
  for (const ShownDialog& dialog : kDialogs) {
    EXPECT_EXIT(showOverMainWindow(dialog, true), testing::ExitedWithCode(0),
                "modal: yes; transient for the main window: yes; centred: yes; kept above: no; main window served: "
                "yes\n")
        << dialog.name;
  }
}

TEST_F(DialogOverMainWindow, IsKeptAboveWithoutAMainWindow) {
  for (const ShownDialog& dialog : kDialogs) {
    EXPECT_EXIT(showOverMainWindow(dialog, false), testing::ExitedWithCode(0),
                "modal: yes; transient for the main window: no; centred: .*; kept above: yes; main window served: no\n")
        << dialog.name;
  }
}
