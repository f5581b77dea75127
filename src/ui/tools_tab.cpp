#include "ui/tools_tab.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "analysis/reader.h"
#include "core/globals.h"
#include "platform/dialogs.h"
#include "platform/job_queues.h"
#include "ui/jobs.h"
#include "ui/ui_state.h"
#include "widgets/plot.h"

namespace UI {

std::vector<char> m_selected_signals;
Signal m_tmpToolsSignal;
Signal m_prop_tmpToolsSignal;
bool m_newLoaded = false;

Signal scaleSignalForDisplay(Signal signal) {
  if (signal.values.empty()) return signal;
  const float smallest = *std::min_element(signal.values.begin(), signal.values.end());
  const float largest = *std::max_element(signal.values.begin(), signal.values.end());
  const float range = largest - smallest;
  for (float& v : signal.values) v = range == 0.0f ? 0.0f : 2.0f * (v - smallest) / range - 1.0f;
  if (!signal.time.empty()) {
    const double start = *std::min_element(signal.time.begin(), signal.time.end());
    for (double& t : signal.time) t -= start;
  }
  return signal;
}

namespace {

// Main thread: the read signal replaces the one of its kind, and every plot fits its data again.
void showReadSignal(bool proprietary, Signal signal) {
  (proprietary ? m_prop_tmpToolsSignal : m_tmpToolsSignal) = std::move(signal);
  plotWasFit.clear();
  m_newLoaded = true;
}

// Worker queue: reads and scales one file, then hands the outcome to the main thread. A file the
// reader refuses still hands over what was read before the failure (usually nothing) and is
// reported; an error raised by the reader leaves the shown signals as they were.
void readSignalFile(const std::string& path, bool proprietary) {
  try {
    SignalReadResult result = proprietary ? Reader::readProprietarySignal(path) : Reader::readSignal(path);
    Jobs::mainQueue().post(
        [proprietary, ok = result.ok, path, signal = scaleSignalForDisplay(std::move(result.signal))]() mutable {
          showReadSignal(proprietary, std::move(signal));
          if (!ok) showOpeningError(fmt::format("Not a valid signal file: {}", path));
        });
  } catch (const std::exception& error) {
    spdlog::error("Reading {} failed: {}", path, error.what());
    Jobs::mainQueue().post([message = std::string(error.what())] { showOpeningError(message); });
  }
}

// Main queue: the file dialog of both buttons; a chosen file is read on the worker queue, after
// any pipeline job that is running.
void openSignalFile(bool proprietary) {
  const Platform::PathChoice choice = Platform::dialogs().openFile({{"NMR Prop signal", "dat,txt"}});
  switch (choice.result) {
    case Platform::DialogResult::Cancel:
      return;
    case Platform::DialogResult::Error:
      std::printf("Error: %s\n", choice.error.c_str());
      m_newLoaded = true;
      return;
    case Platform::DialogResult::Okay:
      if (choice.path.empty()) return;
      Jobs::workerQueue().post([path = choice.path, proprietary] { readSignalFile(path, proprietary); });
      return;
  }
}

constexpr const char* kLineDynamics = "line dynamic";
constexpr const char* kLineAxisLabel = "Spec. line position, Hz";

// The smallest plot height that shows the vertical axis label whole, with the title, the tick
// labels and the horizontal axis label.
float minimumPlotHeight() {
  return ImGui::CalcTextSize(kLineAxisLabel).x + 4.0f * ImGui::GetTextLineHeightWithSpacing();
}

bool noneSelected() {
  return std::all_of(m_selected_signals.begin(), m_selected_signals.end(), [](char entry) { return entry == 0; });
}

// One selection entry per signal; a recording with another number of signals clears them.
void keepSelectionInStep(std::size_t signalCount) {
  if (m_selected_signals.size() == signalCount) return;
  m_selected_signals.assign(signalCount, 0);
}

void drawSignalList() {
  ImGui::TextUnformatted("Select signals to display: ");
  ImGui::SameLine();
  const int count = static_cast<int>(m_selected_signals.size());
  if (!ImGui::ListBoxHeader("##listbox-1", count)) return;
  for (int i = 0; i < count; ++i) {
    char& entry = m_selected_signals.at(static_cast<std::size_t>(i));
    const std::string name = std::to_string(i);
    if (ImGui::Selectable(name.c_str(), entry != 0)) entry = entry == 0;
    ImGui::SameLine();
    bool shown = entry != 0;
    if (ImGui::Checkbox(("##" + name).c_str(), &shown)) entry = shown;
  }
  ImGui::ListBoxFooter();
}

void plotSignal(const std::string& label, const Signal& signal) {
  const std::size_t count = std::min(signal.time.size(), signal.values.size());
  if (count == 0) return;
  std::vector<float> times(count);
  std::transform(signal.time.begin(), signal.time.begin() + static_cast<std::ptrdiff_t>(count), times.begin(),
                 [](double t) { return static_cast<float>(t); });
  Plot::PlotLine(label.c_str(), times.data(), signal.values.data(), static_cast<int>(count));
}

void drawSignalPlot(const std::vector<Signal>& signals, float height) {
  if (!Plot::BeginPlot("##", nullptr, nullptr, ImVec2(-1, height))) return;
  plotSignal("Signal", m_tmpToolsSignal);
  plotSignal("Proprietary signal", m_prop_tmpToolsSignal);
  for (std::size_t i = 0; i < m_selected_signals.size(); ++i) {
    if (m_selected_signals[i] == 0) continue;
    plotSignal(fmt::format("Signal [{}]", i), scaleSignalForDisplay(signals.at(i)));
  }
  Plot::EndPlot();
}

// The main-peak frequency of every signal, the resulting main line and the preprocessing's
// filtering window around it.
// Its axes fit the data whenever a job has brought new data (and emptied UI::plotWasFit).
void drawLineDynamics(const PipelineData& data, float height) {
  bool& wasFit = plotWasFit.try_emplace(kLineDynamics, false).first->second;
  if (!wasFit) {
    Plot::FitNextPlotAxes(true, true);
    wasFit = true;
  }
  if (!Plot::BeginPlot(kLineDynamics, "Signal No.", kLineAxisLabel, ImVec2(-1, height))) return;
  const int count = static_cast<int>(data.mainPeakFrequencies.size());
  Plot::PlotLine("Spectral line dynamics", data.mainPeakFrequencies.data(), count);
  const float f = data.mainFrequency;
  const float last = static_cast<float>(count - 1);
  const float lineX[] = {0.0f, last};
  const float lineY[] = {f, f};
  Plot::PlotLine("Resulting spectral line", lineX, lineY, 2);
  if (ProcessingSettings.meanStdThreshold > 0.0f) {
    const float h = ProcessingSettings.meanStdThreshold * 0.5f;
    const float windowX[] = {0.0f, last, last, 0.0f};
    const float windowY[] = {f - h, f - h, f + h, f + h};
    Plot::PlotLine("Filtering window", windowX, windowY, 4);
  }
  Plot::EndPlot();
}

// The tab's content: the buttons and the signal list at the top, then the plots sharing the
// height that is left; below a plot's minimum height the region scrolls.
void drawToolsTab(PipelineData& data) {
  const bool openText = ImGui::Button("Open a normal signal");
  ImGui::SameLine();
  const bool openProprietary = ImGui::Button("Open a proprietary signal");

  keepSelectionInStep(data.signals.size());
  const bool noneSelectedBefore = noneSelected();
  drawSignalList();
  const bool noneSelectedAfter = noneSelected();

  if (openText || openProprietary) {
    Jobs::mainQueue().post([openProprietary] { openSignalFile(openProprietary); });
  }
  // Fit when the first signal of the recording is selected, or when a file has just arrived.
  if (noneSelectedBefore && (!noneSelectedAfter || m_newLoaded)) Plot::FitNextPlotAxes(true, true);
  m_newLoaded = false;

  const bool lineShown = !data.mainPeakFrequencies.empty();
  const float available = ImGui::GetContentRegionAvail().y;
  const float separator = ImGui::GetStyle().ItemSpacing.y + 1.0f;
  const float signalHeight = std::floor((available - separator) / (lineShown ? 2.0f : 1.0f));
  drawSignalPlot(data.signals, std::max(minimumPlotHeight(), signalHeight));

  ImGui::Separator();
  if (lineShown) drawLineDynamics(data, std::max(minimumPlotHeight(), ImGui::GetContentRegionAvail().y));
}

}  // namespace

void ShowToolsWindow(PipelineData& data) {
  // A region that fills the rest of the tab below the tab bar.
  if (ImGui::BeginChild("Tools")) drawToolsTab(data);
  ImGui::EndChild();
}

}  // namespace UI
