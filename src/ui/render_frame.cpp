#include "ui/render_frame.h"

#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/globals.h"
#include "platform/job_queues.h"
#include "ui/add_molecule_window.h"
#include "ui/app_state.h"
#include "ui/conditions_panel.h"
#include "ui/frame_notice.h"
#include "ui/frame_recovery.h"
#include "ui/jobs.h"
#include "ui/main_menu.h"
#include "ui/main_view_curves.h"
#include "ui/matching_dialog.h"
#include "ui/nodes.h"
#include "ui/progress_widgets.h"
#include "ui/result_tables.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_plots.h"
#include "ui/tools_tab.h"
#include "ui/top_row_layout.h"
#include "ui/ui_state.h"

namespace UI {
namespace {

// The value of the hidden pair editor "God mode ;)".
float vv[2] = {0.0f, 0.0f};

constexpr const char* kOpenProprietary = " Open Proprietary ";
constexpr const char* kOpenRaw = " Open Raw ";

float buttonWidth(const char* label) {
  return ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// The width that the first column of the main view needs for the indent and the two open buttons.
float firstColumnButtonsWidth() {
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::CalcTextSize("   ").x + buttonWidth(kOpenProprietary) + buttonWidth(kOpenRaw) +
         4.0f * style.ItemSpacing.x;
}

// Keeps the top row's columns in proportion to its width (see TopRowLayout), inside the columns
// just begun. A border the user drags is moved by the columns themselves at the end of a frame and
// seen here at the start of the next.
void keepTopRowProportions() {
  static TopRowLayout layout;
  ImGuiOldColumns& columns = *ImGui::GetCurrentWindow()->DC.CurrentColumns;
  const TopRowLayout::Row row{columns.OffMaxX - columns.OffMinX, firstColumnButtonsWidth(),
                              ImGui::GetStyle().ColumnsMinSpacing};
  const TopRowLayout::Borders shown = layout.place({columns.Columns[1].OffsetNorm, columns.Columns[2].OffsetNorm}, row);
  columns.Columns[1].OffsetNorm = shown[0];
  columns.Columns[2].OffsetNorm = shown[1];
}

// The first frame that shows the interface laid out: Dear ImGui lays out a tab bar and a table in
// the first frame that draws them and shows them from the next one. A modal alert stands over the
// last frame drawn, so a notice waiting at start-up (a molecule database that cannot be opened, a
// damaged settings file) waits for this frame, not to be shown over a window without its tabs and
// with its tables cut.
constexpr int kFirstLaidOutFrame = 2;

// Height of a plot that shares the remaining height with one more row of plots.
float halfAvailableHeight() { return ImGui::GetContentRegionAvail().y / 2.0f; }

void drawMainView() {
  StartMainWindow();
  DrawInputPath(readPath, sizeof(readPath));
  ImGui::NewLine();
  ImGui::Text("   ");
  ImGui::SameLine();
  if (ImGui::Button(kOpenProprietary)) obj_openProprietaryData();
  ImGui::SameLine();
  if (ImGui::Button(kOpenRaw)) obj_openRawData();
  ImGui::Text("   ");
  ImGui::SameLine();
  handleMatchingStaff("Match", readPath, processingPipeData, matchingPipeData, moleculesDB, progressBar,
                      &processFinishedEvent);
  ImGui::SameLine();
  if (ImGui::Button("Add to DB")) mode = AddToDatabase;
  ImGui::SameLine();
  if (ImGui::Button("Re-analize")) startReAnalize(processingPipeData, moleculesDB, progressBar);
  // Only a pair of two finite frequencies is taken: a saved record must load back.
  if (ProcessingSettings.godMode && ImGui::InputFloat2("God mode ;)", vv, "%.3f") && isFinitePair({vv[0], vv[1]})) {
    processingPipeData.secondaryCouplings = {{vv[0], vv[1]}};
    ++recordGeneration;
  }
  ImGui::NextColumn();
  showMatchResults(processingPipeData);
  ImGui::NextColumn();
  drawJCouplingTable(processingPipeData);
  ImGui::Columns(1);
  ImGui::Separator();

  const MainViewCurves& curves = mainViewCurves(processingPipeData);
  ImGui::Columns(2, "##mid-section", true);
  drawPlot("Pre-processing", curves.preprocessing, ImVec2(-1, halfAvailableHeight()));
  ImGui::NextColumn();
  drawPlot("Correction", curves.correction, ImVec2(-1, halfAvailableHeight()));
  ImGui::Columns(1);
  drawPlot("Analysis / Peak finding", curves.analysis, ImVec2(-1, -1));
}

// A tab's body in a child region that fills the window below the tab bar, so the tab bar stays in
// view however far the body scrolls.
template <typename Body>
void drawTabBody(const char* id, Body body) {
  if (ImGui::BeginChild(id)) body();
  ImGui::EndChild();
}

// The main tab's body. In modes 2 and 3 it is drawn whichever tab is selected, so the
// add-to-database and loading windows cover the interface; the loading window leaves the menu bar
// above `menuBarBottom` in view, since the "File" menu stays available while a job runs.
void drawMainTabBody(bool tabOpen, float menuBarBottom) {
  switch (mode.load()) {
    case Loading:
      DrawLoadingWindow("Loading...", progressBar.snapshot(), menuBarBottom);
      break;
    case AddToDatabase:
      showMoleculeSavePopup(moleculesDB, processingPipeData);
      break;
    case MainView:
      if (tabOpen) drawTabBody("##main-view", drawMainView);
      break;
    default:
      break;
  }
}

// Everything between NewFrame and Render. `commands` receives the menu commands of this frame as
// soon as the menu is drawn, so an error later in the frame does not lose them.
void drawFrame(std::vector<MenuCommand>& commands) {
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  BeginMainWindow("___");
  commands = drawMainMenu();
  const float menuBarBottom = ImGui::GetCurrentWindow()->MenuBarRect().Max.y;
  if (ImGui::BeginTabBar("Tabs")) {
    const bool mainOpen = ImGui::BeginTabItem("Main");
    drawMainTabBody(mainOpen, menuBarBottom);
    if (mainOpen) ImGui::EndTabItem();
    if (ImGui::BeginTabItem("Conditions")) {
      ShowMiscDataWindow(processingPipeData);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Nodes")) {
      Nodes::BeginNodeEditor();
      Nodes::Draw();
      Nodes::EndNodeEditor();
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Tools")) {
      ShowToolsWindow(processingPipeData);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Settings")) {
      drawTabBody("##settings", drawSettingsPanel);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  // A job's error is shown whichever tab is selected.
  handleProcessingEcxeption();
  if (ImGui::GetFrameCount() >= kFirstLaidOutFrame) showWaitingNotice();
  EndMainWindow();
}

}  // namespace

void BeginMainWindow(std::string title) {
  // The window itself never scrolls: every tab body scrolls in its own region below the tab bar.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_MenuBar |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  // The add-to-database and loading windows stay above it, also after a click on its menu bar.
  if (mode == AddToDatabase || mode == Loading) flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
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
  // The same proportions at every width; a narrow window still shows the open buttons whole.
  keepTopRowProportions();
  ImGui::NewLine();
}

void EndMainWindow() { ImGui::End(); }

void BeginEditorWindow(std::string title) {
  ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
}

void EndEditorWindow() { ImGui::End(); }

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
  std::vector<UI::MenuCommand> commands;
  UI::drawFrameSafely([&commands] { UI::drawFrame(commands); });
  ImGui::Render();
  // Menu actions open dialogs: they run outside the frame.
  for (const UI::MenuCommand command : commands) {
    Jobs::mainQueue().post([command] { UI::runMenuCommand(command); });
  }
}
