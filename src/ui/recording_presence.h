#pragma once

#include "core/pipeline_data.h"

namespace UI {

// Whether the record holds a recording: opening, loading or analysing one fills its primary phased
// spectrum, which stays empty in a record that never held one.
inline bool holdsRecording(const PipelineData& data) { return data.primaryPhasedSpectrum.size() != 0; }

}  // namespace UI
