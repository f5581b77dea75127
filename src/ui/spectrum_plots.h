#pragma once

#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "core/pipeline_data.h"
#include "core/spectrum.h"
#include "widgets/plot.h"

namespace UI {

// A named curve of a plot: the name is its legend label and its identity inside the plot.
using PlotSeries = std::pair<std::string, Spectrum>;

// One spectrum as a line of the current plot (between Plot::BeginPlot and Plot::EndPlot): the
// real parts when `realParts` is set, else the magnitudes; with `withTooltip` the hover band and
// value tooltip of showTooltip come first.
void plotSpectrum(const Spectrum& spectrum, const std::string& name, bool withTooltip, bool realParts);

// While the current plot is hovered: a grey band around the point under the mouse and a tooltip
// with its frequency, real part, imaginary part and magnitude. `name` is not shown.
void showTooltip(const std::string& name, const Spectrum& spectrum, Plot::PlotPoint mouse);

// A whole plot of `series` in list order. Its axes fit the data once per title until
// resetPlotsFit (or the jobs) empty UI::plotWasFit; the axes are linked to the shared limits
// UI::xmin..UI::ymax as the settings linkXAxes and linkYAxes say. Series whose names begin with
// "Peak" are peak markers and get their two frequencies as labels.
void drawPlot(const std::string& title, const std::vector<PlotSeries>& series, ImVec2 size);

// `series` with one peak marker appended per J-coupling pair of `data`: first the secondary pairs
// ("Peak [n]", or "BCM Peak [n]" when the recording has J-coupling pairs, drawn without labels),
// then the J-coupling pairs ("Peak CWT [n]"), numbered on from 1.
std::vector<PlotSeries> withPeakSeries(std::vector<PlotSeries> series, const PipelineData& data);

// Every plot fits its axes once more on its next draw.
void resetPlotsFit();

// The peak markers that withPeakSeries appends, named and numbered as described there. The
// marker of a pair (a, b) has four points: down from the height of `originalSpectrum` at a to 0,
// along 0 to b and up to the height of `originalSpectrum` at b.
std::vector<PlotSeries> peakSeries(const PipelineData& data);

// The label of a peak marker's frequency: " JC " and the frequency with three decimals.
std::string peakLabel(float freq);

}  // namespace UI
