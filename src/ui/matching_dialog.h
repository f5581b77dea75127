#pragma once

#include <string>

#include "analysis/db_manager.h"
#include "analysis/progress_data.h"
#include "core/events.h"
#include "core/pipeline_data.h"
#include "ui/match_rate.h"

// The "Match" button of the main tab and its popups: comparing the loaded recording with a second
// one, loaded from a raw folder or a processed-data file.
namespace UI {

// The match rate shown by "Matching analysis": computed once per opening of that window, and again
// after the next load.
extern bool _m_match_rate_was_cached;
extern MatchRate _m_cached_match_rate;

// Drawn every frame of the main view (inside a window). `finished` is the event that the loading
// jobs raise when the second recording has been loaded; `label` is not used (the button reads
// "Match"). Escape closes each popup as its closing button does: "Ok" of the refusal, "Cancel" of
// the choice how to open the second recording, "Close" of "Matching analysis".
void handleMatchingStaff(std::string label, char* path, PipelineData& base, PipelineData& second, DBManager& db,
                         ProgressData& progress, Event* finished);

// The text of "Matching analysis" for a rate, or for the lack of one.
std::string matchRateText(const MatchRate& rate);

}  // namespace UI
