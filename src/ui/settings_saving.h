#pragma once

namespace UI {

// Writes ProcessingSettings and CondSettings to the settings file. A failed write is logged at
// error level; the settings stay in memory as they are.
void saveSettings();

}  // namespace UI
