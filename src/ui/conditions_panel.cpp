#include "ui/conditions_panel.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "core/globals.h"
#include "ui/settings_saving.h"
#include "ui/ui_state.h"

namespace UI {

namespace {

constexpr int kConditionColumns = 4;
constexpr ImGuiTableFlags kBorders =
    ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV |
    ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_NoBordersInBody;

// The background of a condition's row: none while the condition is inactive, else green when the
// current value meets it and red when it does not.
std::optional<ImU32> rowColour(bool active, bool met) {
  if (!active) return std::nullopt;
  return met ? m_green_col : m_red_col;
}

void paintRow(std::optional<ImU32> colour) {
  if (!colour) return;
  for (int column = 0; column < kConditionColumns; ++column) {
    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, *colour, column);
  }
}

void textCell(const std::string& text) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(text.c_str());
}

// A text between two empty lines, so it lines up with the two input fields of its row.
void paddedText(const std::string& text) {
  ImGui::NewLine();
  ImGui::TextUnformatted(text.c_str());
  ImGui::NewLine();
}

// A value as the tables show it: "-" for one that is not finite, which a processed-data file
// written by an older build may hold.
std::string valueText(float value) { return std::isfinite(value) ? std::to_string(value) : "-"; }

// The signal-to-noise ratio as the table shows it: "-" unless it is positive, since it is 0 when no
// signal's ratio has a meaning or the record holds no signals, and -1 before any recording.
std::string signalToNoiseText(float ratio) { return ratio > 0.0f ? valueText(ratio) : "-"; }

void drawPropertyTable(const PipelineData& data, float rowHeight) {
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | kBorders;
  if (!ImGui::BeginTable("-misc-data", 2, flags)) return;
  ImGui::TableSetupColumn("Property");
  ImGui::TableSetupColumn("Value");
  ImGui::TableHeadersRow();
  const std::pair<const char*, std::string> properties[] = {
      {"Main spectral line location, Hz", valueText(data.mainFrequency)},
      {"Main spectral line integral intensivity", valueText(data.integral)},
      {"Main spectral line integral (normalized)", valueText(data.normalizedIntegral)},
      {"Main spectral line width, Hz", valueText(data.spectralLineWidth)},
      {"Main spectral line amplitude", valueText(data.peakMagnitudeCopy)},
      {"Signal to noise ratio", signalToNoiseText(data.signalToNoise)},
  };
  for (const auto& [caption, value] : properties) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
    textCell(caption);
    textCell(value);
  }
  ImGui::EndTable();
}

// The "Active" and "Property" cells of a condition's row. True when the checkbox changed.
bool drawActiveAndName(bool& active, const std::string& name) {
  ImGui::TableNextColumn();
  ImGui::NewLine();
  const bool changed = ImGui::Checkbox(("##use_" + name).c_str(), &active);
  ImGui::TableNextColumn();
  paddedText(name);
  return changed;
}

bool drawRangeConditionRow(RangeCondition<float>& condition, float value, float rowHeight) {
  ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
  paintRow(rowColour(condition.active, condition.lower <= value && value <= condition.upper));
  bool changed = drawActiveAndName(condition.active, condition.name);

  ImGui::TableNextColumn();
  ImGui::TextUnformatted("Min:");
  ImGui::SameLine();
  changed |= ImGui::InputFloat(("##_Mn" + condition.name).c_str(), &condition.lower, 0.0f, 0.0f, "%.3f");
  ImGui::TextUnformatted("Max:");
  ImGui::SameLine();
  changed |= ImGui::InputFloat(("##_Mx:" + condition.name).c_str(), &condition.upper, 0.0f, 0.0f, "%.3f");

  ImGui::TableNextColumn();
  paddedText(valueText(value));
  return changed;
}

bool drawEqualConditionRow(EqualCondition<std::string>& condition, const std::string& value, float rowHeight) {
  ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
  paintRow(rowColour(condition.active, condition.check(value)));
  bool changed = drawActiveAndName(condition.active, condition.name);

  ImGui::TableNextColumn();
  ImGui::NewLine();
  ImGui::TextUnformatted("Target:");
  ImGui::SameLine();
  char target[kMaxConditionTargetBytes + 1] = {};
  condition.target.copy(target, sizeof(target) - 1);
  changed |= ImGui::InputText(("##_targ" + condition.name).c_str(), target, sizeof(target));
  condition.target = target;

  ImGui::TableNextColumn();
  paddedText(value);
  return changed;
}

// True when a condition was edited.
bool drawConditionsTable(const PipelineData& data, float rowHeight) {
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | kBorders;
  if (!ImGui::BeginTable("-conditions", kConditionColumns, flags)) return false;
  for (const char* column : {"Active", "Property", "Range", "Current value"}) ImGui::TableSetupColumn(column);
  ImGui::TableHeadersRow();
  ConditionsSettings& conditions = CondSettings;
  bool changed = drawRangeConditionRow(conditions.jCoupling, data.couplingDistance, rowHeight);
  changed |= drawRangeConditionRow(conditions.integralIntensity, data.integral, rowHeight);
  changed |= drawRangeConditionRow(conditions.normIntegralIntensity, data.normalizedIntegral, rowHeight);
  changed |= drawEqualConditionRow(conditions.moleculeRecognition, data.euclidMatch, rowHeight);
  ImGui::EndTable();
  return changed;
}

}  // namespace

void ShowMiscDataWindow(PipelineData& data) {
  // A region that fills the rest of the tab below the tab bar and scrolls on its own.
  if (ImGui::BeginChild("MiscData")) {
    const float rowHeight = 1.5f * ImGui::GetTextLineHeightWithSpacing();
    drawPropertyTable(data, rowHeight);
    if (drawConditionsTable(data, rowHeight)) saveSettings();
  }
  ImGui::EndChild();
}

}  // namespace UI
