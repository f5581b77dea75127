#include "ui/render_frame.h"

#include <imgui.h>

#include "core/globals.h"
#include "platform/job_queues.h"
#include "ui/add_molecule_window.h"
#include "ui/app_state.h"
#include "ui/conditions_panel.h"
#include "ui/jobs.h"
#include "ui/main_menu.h"
#include "ui/matching_dialog.h"
#include "ui/nodes.h"
#include "ui/progress_widgets.h"
#include "ui/result_tables.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_plots.h"
#include "ui/tools_tab.h"
#include "ui/ui_state.h"

namespace UI {
namespace {

// The value of the hidden pair editor "God mode ;)".
float vv[2] = {0.0f, 0.0f};

// Height of a plot that shares the remaining height with one more row of plots.
float halfAvailableHeight() { return ImGui::GetContentRegionAvail().y / 2.0f; }

void drawMainView() {
  StartMainWindow();
  DrawInputPath(readPath, sizeof(readPath));
  ImGui::NewLine();
  ImGui::Text("   ");
  ImGui::SameLine();
  if (ImGui::Button(" Open Proprietary ")) obj_openProprietaryData();
  ImGui::SameLine();
  if (ImGui::Button(" Open Raw ")) obj_openRawData();
  ImGui::Text("   ");
  ImGui::SameLine();
  handleMatchingStaff("Match", readPath, processingPipeData, matchingPipeData, moleculesDB, progressBar,
                      &processFinishedEvent);
  ImGui::SameLine();
  if (ImGui::Button("Add to DB")) mode = AddToDatabase;
  ImGui::SameLine();
  if (ImGui::Button("Re-analize")) startReAnalize(processingPipeData, moleculesDB, progressBar);
  if (ProcessingSettings.godMode && ImGui::InputFloat2("God mode ;)", vv, "%.3f")) {
    processingPipeData.secondaryCouplings = {{vv[0], vv[1]}};
  }
  ImGui::NextColumn();
  showMatchResults(processingPipeData);
  ImGui::NextColumn();
  drawJCouplingTable(processingPipeData);
  ImGui::Columns(1);
  ImGui::Separator();

  const PipelineData& data = processingPipeData;
  ImGui::Columns(2, "##mid-section", true);
  drawPlot("Pre-processing",
           {{"Original", data.originalSpectrum.asAbs()},
            {"Phase corrected", data.phasedSpectrum},
            {"Convolved", data.convolvedSpectrum}},
           ImVec2(-1, halfAvailableHeight()));
  ImGui::NextColumn();
  drawPlot("Correction",
           {{"Convolved", data.convolvedSpectrum},
            {"Baseline", data.baselineSpectrum},
            {"Weights", Spectrum(data.lineFreeSpectrum.getFreqs(), data.weightFunction)}},
           ImVec2(-1, halfAvailableHeight()));
  ImGui::Columns(1);
  drawPlotWithPeaks("Analysis / Peak finding",
                    {{"Original", data.originalSpectrum.asAbs()},
                     {"Convolved", data.convolvedSpectrum},
                     {"Weighted", data.weightedSpectrum},
                     {"CWT", data.cwtSpectrum}},
                    data, ImVec2(-1, -1));
}

// The main tab's body. In modes 2 and 3 it is drawn whichever tab is selected, so the
// add-to-database and loading windows cover the interface.
void drawMainTabBody(bool tabOpen) {
  switch (mode.load()) {
    case Loading:
      DrawLoadingWindow("Loading...", progressBar.snapshot());
      handleProcessingEcxeption();
      break;
    case AddToDatabase:
      showMoleculeSavePopup(moleculesDB, processingPipeData);
      break;
    case MainView:
      if (tabOpen) {
        drawMainView();
        handleProcessingEcxeption();
      }
      break;
    default:
      break;
  }
}

}  // namespace

void BeginMainWindow(std::string title) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_MenuBar;
  if (mode == AddToDatabase) flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin(title.c_str(), nullptr, flags);
}

void StartMainWindow() {
  const float width = ImGui::GetIO().DisplaySize.x;
  ImGui::PushItemWidth(static_cast<float>(width / 2.7 + static_cast<double>(-width / 23.0f)));
  ImGui::Columns(3, nullptr, true);
  if (!m_ui_inited) {
    ImGui::SetColumnWidth(0, width / 5.0f);
    m_ui_inited = true;
  }
  ImGui::NewLine();
}

void EndMainWindow() { ImGui::End(); }

void DrawInputPath(char* buffer, int size) {
  ImGui::Text("   ");
  ImGui::SameLine();
  ImGui::Text("Path:");
  ImGui::SameLine();
  ImGui::InputText("##input-path", buffer, static_cast<size_t>(size));
}

}  // namespace UI

void RenderFrame() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  UI::BeginMainWindow("___");
  const UI::MenuCommand command = UI::drawMainMenu();
  if (ImGui::BeginTabBar("Tabs")) {
    const bool mainOpen = ImGui::BeginTabItem("Main");
    UI::drawMainTabBody(mainOpen);
    if (mainOpen) ImGui::EndTabItem();
    if (ImGui::BeginTabItem("Conditions")) {
      UI::ShowMiscDataWindow(processingPipeData);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Nodes")) {
      Nodes::BeginNodeEditor();
      Nodes::Draw();
      Nodes::EndNodeEditor();
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Tools")) {
      UI::ShowToolsWindow(processingPipeData);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Settings")) {
      UI::drawSettingsPanel();
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  UI::EndMainWindow();
  ImGui::Render();
  // Menu actions open dialogs: they run outside the frame.
  if (command != UI::MenuCommand::None) Jobs::mainQueue().post([command] { UI::runMenuCommand(command); });
}
