#pragma once

#include "core/pipeline_data.h"

namespace UI {

// The "Conditions" tab: the measured properties of `data`, and the conditions of CondSettings
// with their rows coloured green when the current value meets an active condition and red when
// it does not. Every edit of a condition writes the settings file in that frame.
void ShowMiscDataWindow(PipelineData& data);

}  // namespace UI
