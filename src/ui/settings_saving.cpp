#include "ui/settings_saving.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "core/settings_file.h"

namespace UI {

void saveSettings() {
  try {
    Saver::Settings::save(ProcessingSettings, CondSettings);
  } catch (const std::exception& e) {
    spdlog::error("Cannot write the settings file: {}", e.what());
  }
}

}  // namespace UI
