/*
 * Plots spectra and J-coupling peak markers. drawPlot links the axes to the shared limits when the
 * settings ask, and fits each plot title once until resetPlotsFit. It then draws every series
 * through plotSpectrum, with the hover band and tooltip of showTooltip for the first series only,
 * and labels the series named as peaks. peakSeries turns the coupling pairs into four-point marker
 * series whose heights it reads from the original spectrum. withPeakSeries appends those markers
 * to other series.
 */
#include "ui/spectrum_plots.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <fmt/format.h>

#include "core/globals.h"
#include "ui/ui_state.h"

namespace UI {

namespace {

constexpr float kSinglePointWidth = 0.25f;  // Hz, band base width of spectra with fewer than two points
const ImU32 kBandColor = IM_COL32(128, 128, 128, 64);

// hypot avoids overflow when squaring the parts.
float magnitude(const std::complex<float>& value) { return std::hypot(value.real(), value.imag()); }
float realPart(const std::complex<float>& value) { return value.real(); }

// Names starting "Peak [" and "Peak CWT [" match, but "BCM Peak [" does not, so those markers get
// no labels.
bool isLabelledPeak(const std::string& name) { return name.size() >= 4 && name.compare(0, 4, "Peak") == 0; }

// The two frequency labels of a peak marker; a series without the marker's four points has none.
void annotatePeak(const Spectrum& marker) {
  if (marker.freqs.size() < 4 || marker.values.size() < 4) return;
  const ImVec4 color = Plot::GetLastItemColor();
  // Point 0 sits at the first frequency and is labelled up-left; point 3 sits at the second and is
  // labelled up-right.
  for (const auto& [index, offset] : {std::pair{0, ImVec2(-15.0f, -15.0f)}, std::pair{3, ImVec2(15.0f, -15.0f)}}) {
    const float freq = marker.freqs[index];
    Plot::Annotate(freq, magnitude(marker.values[index]), offset, color, "%s", peakLabel(freq).c_str());
  }
}

Spectrum peakMarker(const JCouplingPair& pair, float heightAtA, float heightAtB) {
  const auto [a, b] = pair;
  // From the height at a down to zero, across to b, and up to the height at b.
  return Spectrum(std::vector<float>{a, a, b, b}, std::vector<float>{heightAtA, 0.0f, 0.0f, heightAtB});
}

}  // namespace

std::string peakLabel(float freq) { return " JC " + fmt::format("{:.3f}", freq); }

void plotSpectrum(const Spectrum& spectrum, const std::string& name, bool withTooltip, bool realParts) {
  // Both vectors of a record have the same length; of a damaged one only the points with both a
  // frequency and a value are drawn, and only they are read.
  std::vector<float> ys(spectrum.wholeSize());
  std::transform(spectrum.values.begin(), spectrum.values.begin() + static_cast<std::ptrdiff_t>(ys.size()),
                 ys.begin(), realParts ? realPart : magnitude);
  // The tooltip is drawn before the line, using the mouse position in plot units.
  if (withTooltip) showTooltip(name, spectrum, Plot::GetPlotMousePos());
  Plot::PlotLine(name.c_str(), spectrum.freqs.data(), ys.data(), static_cast<int>(ys.size()), 0, sizeof(float));
}

void showTooltip(const std::string& /*name*/, const Spectrum& spectrum, Plot::PlotPoint mouse) {
  ImDrawList* drawList = Plot::GetPlotDrawList();
  if (!Plot::IsPlotHovered()) return;

  const std::vector<float>& freqs = spectrum.freqs;
  // Frequencies are taken as ascending and evenly spaced: a spacing of 0.5 Hz gives a base width
  // of 1.0 and a band 3.0 Hz wide.
  const float baseWidth = freqs.size() >= 2 ? 2.0f * (freqs[1] - freqs[0]) : kSinglePointWidth;
  const double halfWidth = 1.5 * static_cast<double>(baseWidth);

  // Only points with both a frequency and a value can be shown.
  const auto wholeEnd = freqs.begin() + static_cast<std::ptrdiff_t>(spectrum.wholeSize());
  // Finds the first point at or to the right of the mouse, not the nearest one. Past the last
  // point, the band centres on the mouse and no tooltip shows.
  const auto hovered = std::lower_bound(freqs.begin(), wholeEnd, mouse.x,
                                        [](float freq, double x) { return static_cast<double>(freq) < x; });
  const bool onPoint = hovered != wholeEnd;
  const double centre = onPoint ? static_cast<double>(*hovered) : mouse.x;

  const float left = Plot::PlotToPixels(centre - halfWidth, mouse.y).x;
  const float right = Plot::PlotToPixels(centre + halfWidth, mouse.y).x;
  const float top = Plot::GetPlotPos().y;
  const float bottom = top + Plot::GetPlotSize().y;
  Plot::PushPlotClipRect();
  drawList->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), kBandColor, 0.0f, ImDrawFlags_RoundCornersAll);
  Plot::PopPlotClipRect();

  if (!onPoint) return;
  const auto index = static_cast<std::size_t>(hovered - freqs.begin());
  const std::complex<float> value = spectrum.values[index];
  ImGui::BeginTooltip();
  ImGui::Text("Freq:  %.2fHz", static_cast<double>(freqs[index]));
  ImGui::Text("Real:  %.2f", static_cast<double>(value.real()));
  ImGui::Text("Imag:  %.2f", static_cast<double>(value.imag()));
  ImGui::Text("Abs:   %.2f", static_cast<double>(magnitude(value)));
  ImGui::EndTooltip();
}

void drawPlot(const std::string& title, const std::vector<PlotSeries>& series, ImVec2 size) {
  const bool linkX = ProcessingSettings.linkXAxes;
  const bool linkY = ProcessingSettings.linkYAxes;
  // One flag per title; a title drawn for the first time gets false.
  bool& wasFit = plotWasFit.try_emplace(title, false).first->second;

  Plot::LinkNextPlotLimits(linkX ? &xmin : nullptr, linkX ? &xmax : nullptr, linkY ? &ymin : nullptr,
                           linkY ? &ymax : nullptr);
  if (!wasFit) {
    Plot::FitNextPlotAxes(true, true);
    wasFit = true;
  }
  if (!Plot::BeginPlot(title.c_str(), nullptr, nullptr, size)) return;

  bool first = true;
  for (const auto& [name, spectrum] : series) {
    plotSpectrum(spectrum, name, first, false);
    first = false;
    if (isLabelledPeak(name)) annotatePeak(spectrum);
  }
  Plot::EndPlot();
}

std::vector<PlotSeries> peakSeries(const PipelineData& data) {
  const std::size_t count = data.secondaryCouplings.size() + data.jCouplings.size();
  // The heights of all markers in one look-up, which reads the spectrum once.
  std::vector<float> ends;
  ends.reserve(2 * count);
  for (const JCouplingList* list : {&data.secondaryCouplings, &data.jCouplings}) {
    for (const auto& [a, b] : *list) ends.insert(ends.end(), {a, b});
  }
  // The indexing below takes heights in the order of ends: pair i at 2i and 2i+1.
  const std::vector<float> heights = data.originalSpectrum.getAbsAt(ends);

  std::vector<PlotSeries> markers;
  markers.reserve(count);
  // Without CWT pairs, the secondary markers are named "Peak [" and so get labels.
  const std::string secondaryPrefix = data.jCouplings.empty() ? "Peak [" : "BCM Peak [";
  const auto append = [&](const std::string& prefix, const JCouplingPair& pair) {
    // The index runs over both lists, so numbering and heights continue: two secondary pairs and
    // one CWT pair give "BCM Peak [1]", "BCM Peak [2]", "Peak CWT [3]".
    const std::size_t i = markers.size();
    markers.emplace_back(prefix + std::to_string(i + 1) + "]", peakMarker(pair, heights[2 * i], heights[2 * i + 1]));
  };
  for (const JCouplingPair& pair : data.secondaryCouplings) append(secondaryPrefix, pair);
  for (const JCouplingPair& pair : data.jCouplings) append("Peak CWT [", pair);
  return markers;
}

std::vector<PlotSeries> withPeakSeries(std::vector<PlotSeries> series, const PipelineData& data) {
  std::vector<PlotSeries> markers = peakSeries(data);
  series.insert(series.end(), std::make_move_iterator(markers.begin()), std::make_move_iterator(markers.end()));
  return series;
}

// The next drawPlot of each title fits its axes again.
void resetPlotsFit() { plotWasFit.clear(); }

}  // namespace UI
