#pragma once

#include <vector>

#include "core/pipeline_data.h"
#include "ui/spectrum_plots.h"

namespace UI {

// The series of the main view's three stage plots, in drawing order.
struct MainViewCurves {
  std::vector<PlotSeries> preprocessing;  // "Original" (magnitudes), "Phase corrected", "Convolved"
  std::vector<PlotSeries> correction;     // "Convolved", "Baseline", "Weights"
  std::vector<PlotSeries> analysis;       // "Original" (magnitudes), "Convolved", "Weighted", "CWT", peak markers
};

// The series of `data`; "Weights" holds the weight function over the line-free spectrum's
// frequencies, and the peak markers are those of peakSeries.
MainViewCurves buildMainViewCurves(const PipelineData& data);

// The series of `data` as built for the frames before, built again only when `data` is another
// record or UI::recordGeneration has moved on since: long pair lists and weight functions take
// long to build, and the frame must not spend that time on every draw.
const MainViewCurves& mainViewCurves(const PipelineData& data);
// How many times mainViewCurves has built the series.
int mainViewCurvesBuilds();

}  // namespace UI
