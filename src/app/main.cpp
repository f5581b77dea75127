#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <spdlog/spdlog.h>

#include "core/freed_memory.h"
#include "core/globals.h"
#include "core/gpu.h"
#include "core/thread_stacks.h"
#include "platform/app_window.h"
#include "platform/job_queues.h"
#include "platform/resources.h"
#include "ui/app_state.h"
#include "ui/frame_notice.h"
#include "ui/key_presses.h"
#include "ui/layout_file.h"
#include "ui/main_menu.h"
#include "ui/nodes.h"
#include "ui/render_frame.h"
#include "ui/session_end.h"
#include "ui/settings_saving.h"
#include "ui/ui_init.h"

namespace {

// How long the process waits at exit for a running job to end before it abandons it: time for a
// job that is handing its result over, well within the couple of seconds a session manager grants
// after SIGTERM.
constexpr std::chrono::milliseconds kExitWait{200};

void onTerminate(int) { Platform::AppWindow::requestClose(); }

// Ends the process with exit code 0 while work still runs on another thread, without the
// destructors of the window and of the globals: they would wait for the work, free what it works
// on, and take time the user does not want to wait. What registered for a quick exit (the
// temporary kernel cache folder) is removed.
[[noreturn]] void exitLeavingWork() {
  spdlog::default_logger()->flush();
  std::fflush(nullptr);
  std::quick_exit(0);
}

// The molecule database in the working directory. When it cannot be opened the user sees why at
// the first frame; the file is tried again by every later action that uses it.
void openMoleculeDatabase() {
  moleculesDB.openOrRetryLater("qnmr_molecules.db3");
  if (moleculesDB.unopenedPath.empty()) return;
  spdlog::error("{}", moleculesDB.openError);
  UI::noticeAtNextFrame(moleculesDB.openError +
                        "\nIt is tried again when a recording is opened or re-analysed, a report is printed or "
                        "\"Add to DB\" is used; until then no molecule is matched or added.");
}

// Loads the settings file of the working directory into the globals (see UI::loadSettingsFile).
void loadSettings() { UI::loadSettingsFile("qnmr_settings.nmrset"); }

// The start-up sequence that needs the window's GL context.
void setup(Platform::AppWindow& window) {
  std::srand(0);
  UI::Init(getResourcesPath(""));
  UI::loadLayoutFile("imgui.ini");
  window.initImGuiBackends();
  openMoleculeDatabase();
  if (!GPU::initOpenCL([&window] { return window.closeRequestedMeanwhile(); })) {
    spdlog::info("Closed while the OpenCL kernels were being built");
    exitLeavingWork();
  }
  Nodes::setPipeline(processingPipeData);
  loadSettings();
}

}  // namespace

int main() {
  keepFreedMemory();
  limitThreadStacks();
  std::signal(SIGTERM, onTerminate);
  std::signal(SIGINT, onTerminate);
  std::signal(SIGHUP, onTerminate);  // the terminal or the session went away
  try {
    Platform::AppWindow window;
    window.create("Quor.NMR", 100, 100, 1380, 820, UI::queueKeyPress);
    setup(window);
    window.run(
        0.016,
        [] {
          Jobs::mainQueue().drain();
          UI::saveLayoutFile();
        },
        RenderFrame);
    if (!UI::endSession(kExitWait)) exitLeavingWork();
  } catch (const std::exception& e) {
    spdlog::critical("{}", e.what());
    return 1;
  }
  UI::Shutdown();
  return 0;
}
