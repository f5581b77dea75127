// The real GTK dialogs under a private Xvfb server, driven from inside their own loops as a user
// would drive them: what the folder chooser takes when a location is typed (Ctrl+L) and Return
// pressed.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/close_watch.h"
#include "platform/gtk_dialogs.h"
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

// GTK keeps its display for the rest of a process: each dialog runs in a child process, forked
// from a test process in which GTK has not started.
class GtkDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TestSupport::PrivateXvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK holds another display in this process";
    GTEST_FLAG_SET(death_test_style, "fast");
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // no settings daemon to reach
    setenv("NO_AT_BRIDGE", "1", 1);            // no accessibility bus
  }

  TestSupport::PrivateXvfb xvfb_;
  TestSupport::ScratchFolder scratch_;
};

using FolderChooser = GtkDialogsTest;

}  // namespace

TEST_F(FolderChooser, RefusesATypedFolderThatDoesNotExistAndMakesNothing) {
  const std::string typo = scratch_.file("typo_folder");
  EXPECT_EXIT(chooseTyped(typo), testing::ExitedWithCode(0),
              "answer: none; refusal: The folder " + typo + " does not exist\n");
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

TEST_F(FolderChooser, TakesATypedFolderThatExists) {
  const std::string recording = scratch_.file("recording");
  fs::create_directory(recording);
  EXPECT_EXIT(chooseTyped(recording), testing::ExitedWithCode(0), "answer: " + recording + "; refusal: \n");
}
