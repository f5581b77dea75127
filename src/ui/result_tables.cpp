/*
 * Draws the two result tables of a recording, each inside a titled group panel and in the first
 * font of the atlas. One lists the J-coupling pairs with the sum of their absolute values; the
 * other lists the SVM and Euclidean titles. Coupling cells get their text from couplingCellText.
 */
#include "ui/result_tables.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/group_panel.h"
#include "ui/ui_state.h"

namespace UI {

namespace {

constexpr std::size_t kCellChars = 6;
const char* const kMargin = "   ";

// The font of the result tables: the first font of the atlas, the bold one.
void pushTableFont() { ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]); }

void textCell(const std::string& text) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(text.c_str());
}

}  // namespace

// std::to_string gives six decimals for finite values, so only texts such as "inf" or "-nan" are
// short: "inf" becomes "inf." and then "inf.  ". A long text is cut: 0.999999 shows "0.9999".
std::string couplingCellText(float value) {
  std::string text = std::to_string(value);
  if (text.size() < kCellChars) {
    if (text.back() != '.') text += '.';
    text.resize(std::max(text.size(), kCellChars), ' ');
  }
  return text.substr(0, kCellChars);
}

void drawJCouplingTable(const PipelineData& data) {
  ImGui::NewLine();
  BeginGroupPanel("J-Coupiling", ImVec2(-1.0f, -1.0f));
  ImGui::NewLine();

  const float rowHeight = 2.0f * ImGui::GetTextLineHeightWithSpacing();
  pushTableFont();
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Borders;
  if (ImGui::BeginTable("-j-couplings", 3, flags, ImVec2(0.0f, 0.0f))) {
    for (const char* column : {"J1", "J2", "dJ"}) ImGui::TableSetupColumn(column);
    ImGui::TableHeadersRow();
    // Only the rows in view are drawn: a frame costs the same for any number of pairs.
    ImGuiListClipper rows;
    // The clipper needs the row count up front; DisplayStart and DisplayEnd then bound each pass.
    rows.Begin(static_cast<int>(data.jCouplings.size()));
    while (rows.Step()) {
      for (int row = rows.DisplayStart; row < rows.DisplayEnd; ++row) {
        const auto& [first, second] = data.jCouplings[static_cast<std::size_t>(row)];
        ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
        textCell(couplingCellText(first));
        textCell(couplingCellText(second));
        // dJ is the same sum of absolute values as the report's distance.
        textCell(couplingCellText(std::fabs(first) + std::fabs(second)));
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopFont();
  EndGroupPanel();
}

void showMatchResults(const PipelineData& data) {
  ImGui::NewLine();
  // A margin before the panel, matched by one after it.
  ImGui::TextUnformatted(kMargin);
  ImGui::SameLine();
  BeginGroupPanel("Molecule match result", ImVec2(-1.0f, -1.0f));
  ImGui::NewLine();

  const float rowHeight = 1.5f * ImGui::GetTextLineHeightWithSpacing();
  pushTableFont();
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Borders;
  if (ImGui::BeginTable("-match-res", 2, flags, ImVec2(0.0f, 0.0f))) {
    ImGui::TableSetupColumn("Method");
    ImGui::TableSetupColumn("Match");
    ImGui::TableHeadersRow();
    // Compared as strings: two empty titles agree and leave the rows uncoloured.
    const bool disagree = data.svmMatch != data.euclidMatch;
    const struct {
      const char* method;
      const std::string& match;
      ImU32 color;
    } rows[] = {{"SVM Match (high scale)", data.svmMatch, m_red_col},
                {"Euclidean closest (low scale)", data.euclidMatch, m_green_col}};
    for (const auto& row : rows) {
      ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
      // The method name is turned into a string so it can share the loop with the title. The
      // background is set after each cell is made current, so it colours that cell.
      for (const std::string& cell : {std::string(row.method), row.match}) {
        textCell(cell);
        if (disagree) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, row.color);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopFont();
  ImGui::NewLine();
  EndGroupPanel();
  ImGui::SameLine();
  ImGui::TextUnformatted(kMargin);
}

}  // namespace UI
