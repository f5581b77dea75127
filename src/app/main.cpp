#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "core/gpu.h"
#include "core/settings_file.h"
#include "platform/app_window.h"
#include "platform/job_queues.h"
#include "ui/app_state.h"
#include "ui/render_frame.h"
#include "ui/ui_init.h"

namespace {

// The folder of the running executable, which holds the assets folder.
std::string resourcePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path().string() : exe.parent_path().string();
}

void onTerminate(int) { Platform::AppWindow::requestClose(); }

// The molecule database in the working directory. When it cannot be opened the application keeps
// its private temporary database and the user sees why at the first frame.
void openMoleculeDatabase() {
  try {
    moleculesDB.openOrCreateDB("qnmr_molecules.db3");
  } catch (const std::runtime_error& e) {
    spdlog::error("{}", e.what());
    ProcessingExceptions.throwError(e);
  }
}

// Loads the settings file into the globals; when that fails, writes the values the globals then
// hold (the defaults, or what a damaged file left) so the next start finds a complete file.
void loadSettings() {
  Saver::Settings::setPath("qnmr_settings.nmrset");
  if (Saver::Settings::try_load(ProcessingSettings, CondSettings)) return;
  try {
    Saver::Settings::save(ProcessingSettings, CondSettings);
  } catch (const std::exception& e) {
    spdlog::error("Cannot write the settings file: {}", e.what());
  }
}

// The start-up sequence that needs the window's GL context.
void setup(Platform::AppWindow& window) {
  std::srand(0);
  UI::Init(resourcePath());
  window.initImGuiBackends();
  openMoleculeDatabase();
  GPU::initOpenCL();
  loadSettings();
}

}  // namespace

int main() {
  std::signal(SIGTERM, onTerminate);
  std::signal(SIGINT, onTerminate);
  try {
    Platform::AppWindow window;
    window.create("Quor.NMR", 100, 100, 1380, 820);
    setup(window);
    window.run(0.016, [] { Jobs::mainQueue().drain(); }, RenderFrame);
  } catch (const std::exception& e) {
    spdlog::critical("{}", e.what());
    return 1;
  }
  ImGui::DestroyContext();
  return 0;
}
