#include "ui/settings_saving.h"

#include <exception>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "core/settings_file.h"
#include "ui/frame_notice.h"

namespace UI {
namespace {

// The settings file that start-up could not keep aside: it is never replaced in this run.
std::string withheldPath;
// The settings file whose last save failed, once the user was told; empty after a save succeeded.
std::string failingPath;

}  // namespace

void saveSettings() {
  const std::string& path = Saver::Settings::m_savePath;
  if (path.empty() || path == withheldPath) return;
  try {
    Saver::Settings::save(ProcessingSettings, CondSettings);
    failingPath.clear();
  } catch (const std::exception& e) {
    if (path == failingPath) return;  // told already, at the first failure of this run of them
    failingPath = path;
    const std::string message = fmt::format(
        "Changes to the settings are not saved: {}. They stay in use until the application closes; once the file "
        "can be written again, the next change saves them all.",
        e.what());
    spdlog::error("{}", message);
    noticeAtNextFrame(message);
  }
}

void loadSettingsFile(const std::string& path) {
  Saver::Settings::setPath(path);
  withheldPath.clear();
  failingPath.clear();
  const Saver::SettingsFileLoad load = Saver::Settings::load(ProcessingSettings, CondSettings);
  if (load.complete && load.corrections.empty()) return;
  const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile(load);
  if (!kept.replaceable) withheldPath = path;
  if (!kept.notice.empty()) noticeAtNextFrame(kept.notice);
  saveSettings();
}

}  // namespace UI
