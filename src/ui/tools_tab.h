#pragma once

#include <vector>

#include "core/pipeline_data.h"
#include "core/spectrum.h"

// The "Tools" tab: single signal files and the signals of the loaded recording in one plot, and
// the main spectral line followed across the recording's signals. Its state is used on the main
// thread only; a file is read on the worker queue and handed back through the main queue.
namespace UI {

// One entry per signal of the loaded recording, non-zero when that signal is shown.
extern std::vector<char> m_selected_signals;
// The last text and proprietary signal files opened in the tab, scaled for display.
extern Signal m_tmpToolsSignal;
extern Signal m_prop_tmpToolsSignal;
// A file of the tab has just been handed over (or its dialog failed): the signal plot fits again.
extern bool m_newLoaded;

// Values mapped onto -1..1 by their smallest and largest value, times shifted to start at 0. A
// signal without values is returned unchanged; one whose values are all equal lies on 0.
Signal scaleSignalForDisplay(Signal signal);

// Draws the tab's window for the recording `data`, every frame while the tab is selected.
void ShowToolsWindow(PipelineData& data);

}  // namespace UI
