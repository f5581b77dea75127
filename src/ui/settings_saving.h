#pragma once

#include <string>

namespace UI {

// Writes ProcessingSettings and CondSettings to the settings file. A failed write leaves the
// settings in memory as they are; the window tells the user the file and the reason, once for a
// run of failed saves, and again when a save fails after one succeeded. Nothing is written before
// the settings file is named (see loadSettingsFile), nor to a file that start-up could not keep
// aside.
void saveSettings();

// The start-up load of the settings file at `path` into ProcessingSettings and CondSettings. When
// the file cannot be read, or holds values that no setting takes, a copy of it is kept, the values
// the globals then hold (the defaults, what a damaged file left, the corrected values) are written
// so that the next start finds them, and the user is told at the next frame what became of the
// file. A file that cannot be copied, or is not a regular file, is left as it is, and no change is
// saved to it while the application runs.
void loadSettingsFile(const std::string& path);

}  // namespace UI
