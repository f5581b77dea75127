// A request to close the application (SIGTERM) ends a modal dialog that runs its own event loop.
#include "platform/close_watch.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/app_window.h"

// The request stays for the rest of the process, so the test runs in a child process. The dialog is
// a stand-in: a GLib loop like the one gtk_dialog_run runs, ended by its dismissal. The watch looks
// for the request at least every 100 ms, well within the second that a session manager grants after
// SIGTERM: its first look is due no later than that after it starts.
TEST(CloseWatch, SigtermDismissesAnOpenDialogWithinASecond) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(10);  // a dialog never dismissed ends the child
        std::signal(SIGTERM, [](int) { Platform::AppWindow::requestClose(); });
        GMainLoop* dialog = g_main_loop_new(nullptr, FALSE);
        int dismissals = 0;
        const Platform::CloseWatch watch([&] {
          ++dismissals;
          g_main_loop_quit(dialog);
        });
        GSource* look = g_main_context_find_source_by_user_data(nullptr, const_cast<Platform::CloseWatch*>(&watch));
        const bool often = look != nullptr && g_source_get_ready_time(look) - g_get_monotonic_time() <= 100'000;
        std::raise(SIGTERM);
        g_main_loop_run(dialog);
        std::_Exit(!often ? 2 : dismissals != 1 ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}
