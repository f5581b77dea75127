#pragma once

#include "core/pipeline_data.h"

namespace UI {

// The "Conditions" tab: the measured properties of `data`, and the conditions of CondSettings
// with their rows coloured green when the current value meets an active condition and red when
// it does not. A value that is not finite, and a signal-to-noise ratio that is not positive (none
// of the signals' ratios had a meaning, or there were no signals), show as "-". Every edit of a
// condition writes the settings file in that frame.
void ShowMiscDataWindow(PipelineData& data);

}  // namespace UI
