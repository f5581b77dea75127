#pragma once

#include <string>

namespace UI {

// Writes ProcessingSettings and CondSettings to the settings file. A failed write is logged at
// error level; the settings stay in memory as they are.
void saveSettings();

// The start-up load of the settings file at `path` into ProcessingSettings and CondSettings. When
// the file cannot be read, a copy of it is kept, the values the globals then hold (the defaults,
// or what a damaged file left) are written so that the next start finds a complete file, and the
// user is told at the first frame what became of the file.
void loadSettingsFile(const std::string& path);

}  // namespace UI
