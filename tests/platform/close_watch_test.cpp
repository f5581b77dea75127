// A request to close the application (SIGTERM) ends a modal dialog that runs its own event loop.
#include "platform/close_watch.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/app_window.h"

using namespace std::chrono_literals;

// The request stays for the rest of the process, so the test runs in a child process. The dialog is
// a stand-in: a GLib loop like the one gtk_dialog_run runs, ended by its dismissal.
TEST(CloseWatch, SigtermDismissesAnOpenDialogWithinASecond) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(5);  // a dialog never dismissed ends the child
        std::signal(SIGTERM, [](int) { Platform::AppWindow::requestClose(); });
        GMainLoop* dialog = g_main_loop_new(nullptr, FALSE);
        int dismissals = 0;
        const Platform::CloseWatch watch([&] {
          ++dismissals;
          g_main_loop_quit(dialog);
        });
        const auto sent = std::chrono::steady_clock::now();
        std::raise(SIGTERM);
        g_main_loop_run(dialog);
        const bool soon = std::chrono::steady_clock::now() - sent < 1s;
        std::_Exit(soon && dismissals == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
