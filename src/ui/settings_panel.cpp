/*
 * Draws the settings tab from four sections and a reset button. Each section goes through
 * drawSection, which writes the centred title and, when the table opens, runs its rows lambda.
 * Every row starts with m_SettingsTableNext and returns whether its widget changed a field of the
 * settings it was handed. Those flags are OR-ed up to drawSettingsPanel, which saves at most once
 * per frame. Slider bounds and captions come from settingRange for the field pointed to.
 */
#include "ui/settings_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include "core/globals.h"
#include "core/settings_ranges.h"
#include "core/time_scales.h"
#include "ui/settings_saving.h"

namespace UI {

namespace {

// A titled section: its title in the bold font, centred in a field of `titleWidth` characters
// filled with "=", then a two-column table whose rows `rows` draws. True when a row changed a
// setting.
template <typename Rows>
bool drawSection(const char* title, int titleWidth, const char* tableId, Rows rows) {
  ImGui::TextUnformatted("   ");
  ImGui::SameLine();
  ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
  // Nested width: "  Plotting  " (12 characters) in 47 gets 35 "=", 17 on the left and 18 on the
  // right.
  ImGui::TextUnformatted(fmt::format("{:=^{}}", title, titleWidth).c_str());
  ImGui::PopFont();

  ImGui::TextUnformatted("   ");
  ImGui::SameLine();
  bool changed = false;
  if (ImGui::BeginTable(tableId, 2)) {
    // Rows run only while the table is open; otherwise nothing is drawn and no change is reported.
    changed = rows();
    ImGui::EndTable();
  }
  ImGui::NewLine();
  return changed;
}

// A slider row captioned with the setting's name.
bool intSliderRow(const char* id, Settings& s, const SettingRange<int>& range) {
  m_SettingsTableNext(std::string(range.name) + ":");
  // The range names the member to edit through a pointer to member, so one helper serves every int
  // setting.
  return ImGui::SliderInt(id, &(s.*range.field), range.min, range.max, "%d");
}

bool floatSliderRow(const char* id, Settings& s, const SettingRange<float>& range) {
  m_SettingsTableNext(std::string(range.name) + ":");
  return ImGui::SliderFloat(id, &(s.*range.field), range.min, range.max, "%.3f");
}

bool checkboxRow(const char* caption, const char* id, bool& value) {
  m_SettingsTableNext(caption);
  return ImGui::Checkbox(id, &value);
}

// The units of the signals' time axes, chosen among the keys of timeScales.
bool timeUnitsRow(std::string& units) {
  m_SettingsTableNext("Time units:");
  bool changed = false;
  if (ImGui::BeginCombo("##time-units", units.c_str())) {
    for (const auto& [unit, ticksPerSecond] : timeScales) {
      // The current unit is marked and focused when the list opens. Any click on an entry counts
      // as a change, even a click on the current unit.
      const bool selected = unit == units;
      if (ImGui::Selectable(unit.c_str(), selected)) {
        units = unit;
        changed = true;
      }
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return changed;
}

bool drawPlottingSection(Settings& s) {
  return drawSection("  Plotting  ", 47, "##table-plotting", [&] {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    bool changed = ImGui::Checkbox("Link X axes", &s.linkXAxes);
    ImGui::TableNextColumn();
    // Uses |= rather than || so the second checkbox is drawn even when the first one changed.
    changed |= ImGui::Checkbox("Link Y axes", &s.linkYAxes);
    return changed;
  });
}

bool drawReadingSection(Settings& s) {
  return drawSection("  Reading  ", 46, "##table-reading", [&] {
    // The "##" ids hide the widget labels; the caption in the first cell names them instead.
    bool changed = intSliderRow("##first-n-signals", s, settingRange(&Settings::firstNSignals));
    changed |= timeUnitsRow(s.timeUnits);
    changed |= checkboxRow("Keep signals (reguires more RAM)", "##keep-signals", s.keepSignals);
    return changed;
  });
}

bool drawProcessingSection(Settings& s) {
  return drawSection("  Processing  ", 44, "##table-processing", [&] {
    bool changed = floatSliderRow("##base-freq", s, settingRange(&Settings::baseFrequency));
    changed |= intSliderRow("##zero-extesion", s, settingRange(&Settings::zeroExtensionPower));
    changed |= floatSliderRow("##conv-stretch", s, settingRange(&Settings::convStretch));
    changed |= floatSliderRow("##weight-func-stretch", s, settingRange(&Settings::weightFuncStretch));
    changed |= floatSliderRow("##mean-std-thresh", s, settingRange(&Settings::meanStdThreshold));
    changed |= checkboxRow("Use automatic filtering rate adjustment:", "##auto-filtering-rate", s.autoFilteringRate);
    changed |= checkboxRow("Central apodization:", "##central-apodization", s.centralApodization);
    changed |= checkboxRow("Align main peaks:", "##align-peaks", s.alignMainPeaks);
    changed |= checkboxRow("Fast zero extention:", "##fast-extend", s.fastZeroExtension);
    return changed;
  });
}

bool drawAnalysisSection(Settings& s) {
  return drawSection("  Analysis  ", 45, "##table-analysis", [&] {
    bool changed = checkboxRow("Use symmetric search algorithm:", "##symm-search-alg", s.symmetricSearch);
    changed |= checkboxRow("Douse 50Hz:", "##douse-50hz", s.douse50Hz);
    changed |= intSliderRow("##knn-k", s, settingRange(&Settings::knnK));
    changed |= intSliderRow("##num-wav-weights", s, settingRange(&Settings::numWaveletWeights));
    changed |= intSliderRow("##N-prim-peaks", s, settingRange(&Settings::numPrimaryPeaks));
    changed |= floatSliderRow("##max-peak-diff", s, settingRange(&Settings::maxPeakDiff));
    changed |= intSliderRow("##peak-align-sampling", s, settingRange(&Settings::peakAlignSampling));
    changed |= floatSliderRow("##peak-align-window", s, settingRange(&Settings::peakAlignWindow));
    changed |= floatSliderRow("##min-neighbor-dist", s, settingRange(&Settings::minNeighbourDist));
    return changed;
  });
}

}  // namespace

void m_SettingsTableNext(std::string caption) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(caption.c_str());
  ImGui::TableNextColumn();
}

void drawSettingsPanel() {
  // Widgets write into the global settings directly, so other code sees an edit in the same frame.
  Settings& settings = ProcessingSettings;
  ImGui::BeginGroup();
  ImGui::NewLine();
  bool changed = drawPlottingSection(settings);
  changed |= drawReadingSection(settings);
  changed |= drawProcessingSection(settings);
  changed |= drawAnalysisSection(settings);
  if (ImGui::Button("Reset settings")) {
    // Resets every field, the plotting links and time units included, and saves in this same
    // frame.
    settings = Settings{};
    changed = true;
  }
  ImGui::EndGroup();
  // One save per frame, however many widgets changed.
  if (changed) saveSettings();
}

}  // namespace UI
