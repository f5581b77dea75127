#pragma once

#include <string>

namespace UI {

// The "Settings" tab: every setting that has a widget, in four titled tables, and the button
// "Reset settings". Edits ProcessingSettings in place and writes the settings file in every frame
// in which something changed.
void drawSettingsPanel();

// Starts a row of a settings table: the caption in the first cell, the second cell made current
// for the widget.
void m_SettingsTableNext(std::string caption);

}  // namespace UI
