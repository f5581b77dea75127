#include "ui/settings_saving.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "core/settings_file.h"
#include "ui/frame_notice.h"

namespace UI {

void saveSettings() {
  try {
    Saver::Settings::save(ProcessingSettings, CondSettings);
  } catch (const std::exception& e) {
    spdlog::error("Cannot write the settings file: {}", e.what());
  }
}

void loadSettingsFile(const std::string& path) {
  Saver::Settings::setPath(path);
  if (Saver::Settings::try_load(ProcessingSettings, CondSettings)) return;
  const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile();
  if (kept.replaceable) saveSettings();
  if (!kept.notice.empty()) noticeAtNextFrame(kept.notice);
}

}  // namespace UI
