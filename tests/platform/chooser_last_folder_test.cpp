// The GTK file choosers under a private Xvfb server, answered from inside the loop each runs.
#include "platform/gtk_dialogs.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/close_watch.h"
#include "support/private_xvfb.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The file chooser that is shown, or null.
GtkFileChooser* shownChooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* shown = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      shown = GTK_FILE_CHOOSER(w->data);
    }
  }
  g_list_free(windows);
  return shown;
}

std::string currentFolderOf(GtkFileChooser* chooser) {
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  const std::string text = folder != nullptr ? folder : "";
  g_free(folder);
  return text;
}

// Calls `then` with the chooser that `open` shows, once the chooser shows a folder (it reads the
// folder it was given in the background), inside the chooser's own loop. A chooser that never
// shows one is cancelled after a minute, so that the test ends.
class ChooserVisit {
 public:
  using Step = std::function<void(GtkFileChooser*)>;

  Platform::PathChoice run(const std::function<Platform::PathChoice()>& open, Step then) {
    then_ = std::move(then);
    const guint look = g_idle_add(&ChooserVisit::lookOnce, this);
    const guint safetyNet = g_timeout_add_seconds(60, &ChooserVisit::giveUp, this);
    const Platform::PathChoice choice = open();
    g_source_remove(safetyNet);
    if (!looked_) g_source_remove(look);
    return choice;
  }

  // Waits, inside the chooser's loop, until `chooser` shows `folder`, then calls `then`.
  static void whenShowing(GtkFileChooser* chooser, const std::string& folder, Step then) {
    if (currentFolderOf(chooser) == folder) {
      then(chooser);
      return;
    }
    auto* step = new std::pair<std::string, Step>(folder, std::move(then));
    g_signal_connect_data(chooser, "current-folder-changed", G_CALLBACK(&ChooserVisit::folderChanged), step,
                          [](gpointer data, GClosure*) { delete static_cast<std::pair<std::string, Step>*>(data); },
                          GConnectFlags{});
  }

 private:
  static gboolean lookOnce(gpointer self) {
    auto* visit = static_cast<ChooserVisit*>(self);
    visit->looked_ = true;
    GtkFileChooser* chooser = shownChooser();
    if (chooser == nullptr) {
      ADD_FAILURE() << "no chooser is shown";
      return G_SOURCE_REMOVE;
    }
    if (!currentFolderOf(chooser).empty()) {
      visit->then_(chooser);
    } else {
      g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(&ChooserVisit::firstFolder), visit);
    }
    return G_SOURCE_REMOVE;
  }

  static void firstFolder(GtkFileChooser* chooser, gpointer self) {
    g_signal_handlers_disconnect_by_func(chooser, reinterpret_cast<gpointer>(&ChooserVisit::firstFolder), self);
    static_cast<ChooserVisit*>(self)->then_(chooser);
  }

  static void folderChanged(GtkFileChooser* chooser, gpointer data) {
    auto* step = static_cast<std::pair<std::string, Step>*>(data);
    if (currentFolderOf(chooser) == step->first) step->second(chooser);
  }

  static gboolean giveUp(gpointer) {
    ADD_FAILURE() << "the chooser showed no folder within a minute";
    Platform::cancelGtkDialogs();
    return G_SOURCE_CONTINUE;
  }

  Step then_;
  bool looked_ = false;
};

class ChooserLastFolder : public ::testing::Test {
 protected:
  // One server for the process: GTK keeps its display connection until the process ends. GTK's
  // settings and recent files go to a scratch folder.
  static void SetUpTestSuite() {
    static TestSupport::PrivateXvfb xvfb;
    static TestSupport::ScratchFolder home;
    xvfb.useForGtk();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      setenv(variable, home.path().c_str(), 1);
    }
  }

  void SetUp() override {
    if (!TestSupport::PrivateXvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(Platform::ensureGtk()) << "no display";
  }

  TestSupport::ScratchFolder scratch;
  Platform::GtkDialogs dialogs;
};

// Every chooser opens where the user last went: the folder that holds the folder or file chosen
// last, whichever chooser it was chosen in.
TEST_F(ChooserLastFolder, ChoosersOpenInTheFolderOfTheLastChoice) {
  const fs::path recordings = scratch.path() / "recordings";
  const fs::path doublet = recordings / "doublet";
  fs::create_directories(doublet);

  ChooserVisit pick;
  const Platform::PathChoice picked = pick.run([&] { return dialogs.pickFolder(); }, [&](GtkFileChooser* chooser) {
    gtk_file_chooser_set_current_folder(chooser, doublet.c_str());
    ChooserVisit::whenShowing(chooser, doublet.string(), [](GtkFileChooser* shown) {
      gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
    });
  });
  ASSERT_EQ(picked.result, Platform::DialogResult::Okay) << picked.error;
  ASSERT_EQ(picked.path, doublet.string());

  for (const auto& [name, open] : std::initializer_list<std::pair<const char*, std::function<Platform::PathChoice()>>>{
           {"folder", [&] { return dialogs.pickFolder(); }},
           {"open", [&] { return dialogs.openFile({{"Quor NMR", "qnmr"}}); }},
           {"save", [&] { return dialogs.saveFile({{"Quor NMR", "qnmr"}}, "unnamed.qnmr"); }},
       }) {
    SCOPED_TRACE(name);
    std::string shown;
    ChooserVisit visit;
    const Platform::PathChoice cancelled = visit.run(open, [&](GtkFileChooser* chooser) {
      shown = currentFolderOf(chooser);
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    });
    EXPECT_EQ(cancelled.result, Platform::DialogResult::Cancel);
    EXPECT_EQ(shown, recordings.string());
  }
}

}  // namespace
