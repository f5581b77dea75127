// The whole frame, RenderFrame, drawn headless with simulated mouse and keys: switching tabs by
// clicks, where the tab bodies and the loading window lie, the menu's shortcuts and actions, the
// window behind an alert at start-up, and the frame's recovery from an error.
#include "ui/render_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/globals.h"
#include "platform/app_window.h"
#include "platform/job_queues.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"
#include "ui/app_state.h"
#include "ui/draw_inspection.h"
#include "ui/frame_recovery.h"
#include "ui/key_presses.h"
#include "ui/main_menu.h"
#include "ui/main_view_curves.h"
#include "ui/nodes.h"
#include "ui/print_stubs.h"
#include "ui/settings_tab_fixture.h"
#include "ui/slow_report_matcher.h"
#include "ui/stub_dialogs.h"
#include "ui/ui_state.h"
#include "widgets/node_editor.h"
#include "widgets/plot.h"

namespace {

const std::vector<std::string> kTabs = {"Main", "Conditions", "Nodes", "Tools", "Settings"};
const ImVec2 kDefaultSize(1380, 820);
const ImVec2 kSmallSize(800, 600);

// The interface as the application starts it: its contexts made and no frame drawn yet, in a
// window of the default size.
class StartingInterfaceTest : public SettingsTabTest {
 protected:
  void SetUp() override {
    SettingsTabTest::SetUp();
    plotContext_ = Plot::CreateContext();
    NodeEditor::Initialize();
    Nodes::Init();
    UI::mode = UI::MainView;
    processingPipeData = PipelineData();
    ImGui::GetIO().DisplaySize = kDefaultSize;
  }

  void TearDown() override {
    Jobs::finishPendingJobs();
    UI::mode = UI::MainView;
    processingPipeData = PipelineData();
    NodeEditor::Shutdown();
    Plot::DestroyContext(plotContext_);
    SettingsTabTest::TearDown();
  }

  // The shown record holds an opened recording.
  static void holdARecording() {
    processingPipeData.primaryPhasedSpectrum = Spectrum({1.0f, 2.0f}, std::vector<float>{0.5f, 1.0f});
  }

  static void frames(int count) {
    for (int i = 0; i < count; ++i) RenderFrame();
  }

  Plot::PlotContext* plotContext_ = nullptr;
};

class RenderFrameTest : public StartingInterfaceTest {
 protected:
  void SetUp() override {
    StartingInterfaceTest::SetUp();
    frames(3);
  }

  static void resize(ImVec2 size) {
    ImGui::GetIO().DisplaySize = size;
    frames(3);
  }

  // Press and release the left button at `at` (a frame each), then let the layout settle.
  void click(ImVec2 at) {
    harness.mouseAt(at);
    frames(1);
    harness.mouseDown(true);
    frames(1);
    harness.mouseDown(false);
    frames(2);
  }

  static ImGuiWindow* mainWindow() { return ImGui::FindWindowByName("___"); }

  static ImGuiTabBar* tabBar() {
    return GImGui->TabBars.GetByKey(ImHashStr("Tabs", 0, mainWindow()->ID));
  }

  static ImRect tabRect(const std::string& name) {
    const ImGuiTabBar* bar = tabBar();
    for (const ImGuiTabItem& tab : bar->Tabs) {
      if (name != bar->GetTabName(&tab)) continue;
      const float x = bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim;
      return ImRect(x, bar->BarRect.Min.y, x + tab.Width, bar->BarRect.Max.y);
    }
    ADD_FAILURE() << "no tab " << name;
    return ImRect();
  }

  static std::string selectedTab() {
    const ImGuiTabBar* bar = tabBar();
    for (const ImGuiTabItem& tab : bar->Tabs) {
      if (tab.ID == bar->SelectedTabId) return bar->GetTabName(&tab);
    }
    return "";
  }

  void clickTab(const std::string& name) { click(tabRect(name).GetCenter()); }

  static float menuBarBottom() { return mainWindow()->MenuBarRect().Max.y; }

  // The child window `name` begun inside `parent` in the last frame.
  static ImGuiWindow* childWindow(const ImGuiWindow* parent, const std::string& name) {
    const std::string prefix = std::string(parent->Name) + "/" + name + "_";
    for (ImGuiWindow* window : GImGui->Windows) {
      if (window->Active && window->ParentWindow == parent && std::string(window->Name).rfind(prefix, 0) == 0) {
        return window;
      }
    }
    return nullptr;
  }

  // Every window drawn in the last frame for a tab's body: all but the main window itself, its
  // menus and tooltips.
  static std::vector<ImGuiWindow*> bodyWindows() {
    std::vector<ImGuiWindow*> windows;
    for (ImGuiWindow* window : GImGui->Windows) {
      const bool menuOrTooltip = (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0;
      if (window->Active && window != mainWindow() && !window->IsFallbackWindow && !menuOrTooltip) {
        windows.push_back(window);
      }
    }
    return windows;
  }

  // The place of `window` in the display order, back to front.
  static int displayOrder(const ImGuiWindow* window) {
    for (int i = 0; i < GImGui->Windows.Size; ++i) {
      if (GImGui->Windows[i] == window) return i;
    }
    return -1;
  }

  // The main view's top row as the last frame drew it.
  static const ImGuiWindow* mainView() { return childWindow(mainWindow(), "##main-view"); }
  static const ImGuiOldColumns& topRow() { return mainView()->ColumnsStorage[0]; }
  static std::array<float, 2> topRowBorders() {
    return {topRow().Columns[1].OffsetNorm, topRow().Columns[2].OffsetNorm};
  }

  // Drags the top row's border `n` (1 or 2) by `dx` pixels.
  void dragTopRowBorder(int n, float dx) {
    const ImGuiOldColumns& row = topRow();
    const ImVec2 border(mainView()->Pos.x + row.OffMinX + row.Columns[n].OffsetNorm * (row.OffMaxX - row.OffMinX),
                        row.HostCursorPosY + 10.0f);
    harness.mouseAt(border);
    frames(1);
    harness.mouseDown(true);
    frames(1);
    harness.mouseAt(ImVec2(border.x + dx, border.y));
    frames(1);
    harness.mouseDown(false);
    frames(2);
  }

  // Resizes to 300 x 200 and back to `size`.
  static void throughANarrowWindow(ImVec2 size) {
    resize(ImVec2(300, 200));
    resize(size);
  }

  // The first or second field of the pair editor "God mode ;)".
  static ImGuiID godModeField(int component) {
    const ImGuiID editor = ImHashStr("God mode ;)", 0, mainView()->ID);
    return ImHashStr("", 0, ImHashData(&component, sizeof(component), editor));
  }

  // Whether the last frame drew the label of a peak marker at `freq`.
  static bool markerLabelled(float freq) {
    return DrawInspection::drawnText().find(DrawInspection::withoutSpaces(UI::peakLabel(freq))) != std::string::npos;
  }

  // The curves that the frame draws are those of the record as it stands.
  static void expectCurvesOfTheRecord() {
    const UI::MainViewCurves expected = UI::buildMainViewCurves(processingPipeData);
    const UI::MainViewCurves& drawn = UI::mainViewCurves(processingPipeData);
    const auto same = [](const std::vector<UI::PlotSeries>& actual, const std::vector<UI::PlotSeries>& wanted) {
      ASSERT_EQ(actual.size(), wanted.size());
      for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, wanted[i].first);
        EXPECT_EQ(actual[i].second.freqs, wanted[i].second.freqs) << wanted[i].first;
        EXPECT_EQ(actual[i].second.values, wanted[i].second.values) << wanted[i].first;
      }
    };
    same(drawn.preprocessing, expected.preprocessing);
    same(drawn.correction, expected.correction);
    same(drawn.analysis, expected.analysis);
  }
};

// A small record whose analysis plot shows one labelled peak marker, at `a` and `b` Hz, well below
// the top of the plot.
PipelineData recordWithAPair(float a, float b) {
  PipelineData data;
  data.originalSpectrum = Spectrum({-250.0f, 0.0f, 100.0f}, std::vector<float>{4.0f, 1.0f, 1.0f});
  data.convolvedSpectrum = data.originalSpectrum;
  data.lineFreeSpectrum = data.originalSpectrum;
  data.weightFunction = {0.5f, 1.0f, 0.5f};
  data.secondaryCouplings = {{a, b}};
  return data;
}

TEST_F(RenderFrameTest, EveryTabIsReachedByAClickFromEveryOtherTab) {
  for (const std::string& from : kTabs) {
    clickTab(from);
    ASSERT_EQ(selectedTab(), from);
    for (const std::string& to : kTabs) {
      if (to == from) continue;
      clickTab(to);
      EXPECT_EQ(selectedTab(), to) << "from " << from;
      clickTab(from);
      EXPECT_EQ(selectedTab(), from) << "back from " << to;
    }
  }
}

TEST_F(RenderFrameTest, NoTabBodyCoversTheTabBarOrTheMenuBar) {
  processingPipeData.mainPeakFrequencies = {1800.0f, 1800.5f, 1799.5f};
  for (const ImVec2 size : {kDefaultSize, kSmallSize}) {
    resize(size);
    for (const std::string& tab : kTabs) {
      clickTab(tab);
      const float tabBarBottom = tabBar()->BarRect.Max.y;
      EXPECT_GT(tabBarBottom, menuBarBottom());
      const std::vector<ImGuiWindow*> windows = bodyWindows();
      EXPECT_FALSE(windows.empty()) << tab << " draws its body in a region of its own";
      for (const ImGuiWindow* window : windows) {
        EXPECT_GE(window->OuterRectClipped.Min.y, tabBarBottom) << tab << ": " << window->Name << " at " << size.x;
      }
    }
  }
}

TEST_F(RenderFrameTest, LoadingWindowCoversAnotherTabBelowTheMenuBar) {
  clickTab("Settings");
  UI::mode = UI::Loading;
  frames(2);
  ImGuiWindow* loading = ImGui::FindWindowByName("Loading...");
  ASSERT_NE(loading, nullptr);
  ASSERT_TRUE(loading->Active);
  EXPECT_FLOAT_EQ(loading->Pos.y, menuBarBottom());
  EXPECT_FLOAT_EQ(loading->Rect().Max.y, ImGui::GetIO().DisplaySize.y);
  const ImGuiWindow* settings = childWindow(mainWindow(), "##settings");
  ASSERT_NE(settings, nullptr) << "the selected tab is still drawn below";
  EXPECT_TRUE(loading->Rect().Contains(settings->Rect()));
  EXPECT_GT(displayOrder(loading), displayOrder(mainWindow()));

  // The menu bar stays reachable, and a click on it leaves the loading window in front.
  const ImVec2 emptyMenuBar(ImGui::GetIO().DisplaySize.x - 20, menuBarBottom() - 5);
  click(emptyMenuBar);
  harness.mouseAt(emptyMenuBar);
  frames(1);
  EXPECT_EQ(GImGui->HoveredWindow, mainWindow());
  EXPECT_GT(displayOrder(loading), displayOrder(mainWindow()));
  EXPECT_EQ(selectedTab(), "Settings") << "the Main tab item is not opened by the loading window";

  UI::mode = UI::MainView;
  frames(2);
  EXPECT_FALSE(loading->Active);
}

TEST_F(RenderFrameTest, AddToDatabaseWindowComesOverAnotherTab) {
  moleculesDB.openOrCreateDB("");  // an empty private database
  clickTab("Tools");
  UI::mode = UI::AddToDatabase;
  frames(2);
  const ImGuiWindow* window = ImGui::FindWindowByName("Name");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Active);
  EXPECT_GT(displayOrder(window), displayOrder(mainWindow()));
  EXPECT_NE(childWindow(mainWindow(), "Tools"), nullptr) << "the selected tab is still drawn below";
  EXPECT_EQ(selectedTab(), "Tools");
  UI::mode = UI::MainView;
  frames(2);
  EXPECT_FALSE(window->Active);
}

TEST_F(RenderFrameTest, TabBarStaysInViewWhateverTheBodyScroll) {
  resize(kSmallSize);
  clickTab("Settings");
  const ImRect bar = tabBar()->BarRect;
  harness.mouseAt(ImVec2(400, 400));
  for (int i = 0; i < 20; ++i) {
    harness.wheel(-5.0f);
    frames(1);
  }
  const ImGuiWindow* settings = childWindow(mainWindow(), "##settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_GT(settings->Scroll.y, 0.0f) << "the settings do not fit 800x600 and scroll";
  EXPECT_EQ(mainWindow()->Scroll.y, 0.0f);
  EXPECT_EQ(tabBar()->BarRect.Min.y, bar.Min.y);

  resize(kDefaultSize);
  EXPECT_EQ(mainWindow()->Scroll.y, 0.0f);
  EXPECT_EQ(tabBar()->BarRect.Min.y, bar.Min.y);
  clickTab("Main");
  EXPECT_EQ(selectedTab(), "Main");
}

TEST_F(RenderFrameTest, ToolsPlotsFitTheTabWithWholeAxisLabels) {
  processingPipeData.mainPeakFrequencies = {1800.0f, 1800.5f, 1799.5f, 1800.2f};
  processingPipeData.mainFrequency = 1800.0f;
  const float labelLength = ImGui::CalcTextSize("Spec. line position, Hz").x;
  for (const ImVec2 size : {kDefaultSize, kSmallSize}) {
    resize(size);
    clickTab("Tools");
    const ImGuiWindow* tools = childWindow(mainWindow(), "Tools");
    ASSERT_NE(tools, nullptr);
    for (const char* plot : {"##", "line dynamic"}) {
      const ImGuiWindow* window = childWindow(tools, plot);
      ASSERT_NE(window, nullptr) << plot;
      EXPECT_GE(window->Size.y, labelLength + 16.0f) << plot << " at " << size.x;
      if (size.x == kDefaultSize.x) {
        EXPECT_LE(window->Rect().Max.y, tools->InnerRect.Max.y + 0.5f) << plot << " lies inside the tab";
      }
    }
    if (size.x == kDefaultSize.x) {
      EXPECT_NE(DrawInspection::drawnText().find(DrawInspection::withoutSpaces("Spec. line position, Hz")),
                std::string::npos)
          << "the vertical axis label is drawn whole";
      EXPECT_EQ(tools->ScrollMax.y, 0.0f);
      EXPECT_NEAR(childWindow(tools, "line dynamic")->Rect().Max.y, tools->InnerRect.Max.y, 1.0f)
          << "the plots share the tab's height";
    }
  }
}

TEST_F(RenderFrameTest, OpenButtonsStayWholeInANarrowWindow) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const auto button = [&](const char* label) { return ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x; };
  const float row =
      ImGui::CalcTextSize("   ").x + button(" Open Proprietary ") + button(" Open Raw ") + 2 * style.ItemSpacing.x;
  for (const ImVec2 size : {kDefaultSize, kSmallSize, ImVec2(640, 480)}) {
    resize(size);
    clickTab("Main");
    const ImGuiWindow* view = childWindow(mainWindow(), "##main-view");
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->ColumnsStorage.empty());
    const ImGuiOldColumns& columns = view->ColumnsStorage[0];
    const float firstColumn = (columns.Columns[1].OffsetNorm - columns.Columns[0].OffsetNorm) *
                              (columns.OffMaxX - columns.OffMinX);
    EXPECT_GE(firstColumn, row + style.WindowPadding.x) << "at " << size.x;
  }
}

TEST_F(RenderFrameTest, TopRowKeepsItsProportionsThroughANarrowWindow) {
  clickTab("Main");
  for (const ImVec2 size : {kDefaultSize, ImVec2(1600, 975)}) {
    resize(size);
    const std::array<float, 2> before = topRowBorders();
    throughANarrowWindow(size);
    EXPECT_EQ(topRowBorders(), before) << "at " << size.x;
    const std::string text = DrawInspection::drawnText();
    for (const char* whole : {"Path:", "Moleculematchresult", "Method", "Match", "J-Coupiling", "J1", "J2", "dJ"}) {
      EXPECT_NE(text.find(whole), std::string::npos) << whole << " at " << size.x;
    }
  }
}

TEST_F(RenderFrameTest, TopRowBordersDraggedByHandStayThroughANarrowWindow) {
  clickTab("Main");
  const std::array<float, 2> laidOut = topRowBorders();
  dragTopRowBorder(1, 80.0f);
  dragTopRowBorder(2, -150.0f);
  const std::array<float, 2> dragged = topRowBorders();
  const float rowWidth = topRow().OffMaxX - topRow().OffMinX;
  EXPECT_NEAR(dragged[0], laidOut[0] + 80.0f / rowWidth, 0.01f);
  EXPECT_NEAR(dragged[1], laidOut[1] + (80.0f - 150.0f) / rowWidth, 0.01f);

  throughANarrowWindow(kDefaultSize);
  EXPECT_EQ(topRowBorders(), dragged);
}

// Below the two plots of the middle row, the analysis plot takes the whole width and the rest of
// the height of the main view.
TEST_F(RenderFrameTest, AnalysisPlotFillsTheRestOfTheMainView) {
  clickTab("Main");
  for (const ImVec2 size : {kDefaultSize, kSmallSize}) {
    resize(size);
    const ImGuiWindow* view = mainView();
    ASSERT_NE(view, nullptr);
    const ImGuiWindow* plot = childWindow(view, "Analysis / Peak finding");
    const ImGuiWindow* above = childWindow(view, "Pre-processing");
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(above, nullptr);
    const ImRect content = view->ContentRegionRect;
    EXPECT_NEAR(plot->Rect().Min.x, content.Min.x, 1.0f) << "at " << size.x;
    EXPECT_NEAR(plot->Rect().Max.x, content.Max.x, 1.0f) << "at " << size.x;
    EXPECT_NEAR(plot->Rect().Max.y, content.Max.y, 1.0f) << "at " << size.x;
    EXPECT_GT(plot->Rect().Min.y, above->Rect().Max.y) << "at " << size.x;
  }
}

TEST_F(RenderFrameTest, EditorWindowHasNoTitleBarAndNoResize) {
  harness.frame([] {
    UI::BeginEditorWindow("Editor");
    UI::EndEditorWindow();
  });
  const ImGuiWindow* window = ImGui::FindWindowByName("Editor");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Flags & (ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize),
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
  EXPECT_EQ(window->ParentWindow, nullptr) << "a window of its own";
}

// ---- The main view's curves ----

TEST_F(RenderFrameTest, MainViewCurvesAreBuiltOncePerChangeOfTheRecord) {
  clickTab("Main");
  processingPipeData = recordWithAPair(-12.5f, 12.5f);
  ++UI::recordGeneration;
  UI::plotWasFit.clear();
  const int builds = UI::mainViewCurvesBuilds();
  frames(5);
  EXPECT_EQ(UI::mainViewCurvesBuilds(), builds + 1) << "built once, then drawn as built";
  EXPECT_TRUE(markerLabelled(12.5f));

  // An edit of the pair editor replaces the marker at the next frame.
  ProcessingSettings.godMode = true;
  frames(1);
  startEditing(godModeField(0));
  frames(1);
  type("-20");
  frames(2);
  ASSERT_EQ(processingPipeData.secondaryCouplings.size(), 1u);
  EXPECT_EQ(processingPipeData.secondaryCouplings[0].first, -20.0f);
  EXPECT_EQ(UI::mainViewCurvesBuilds(), builds + 2);
  expectCurvesOfTheRecord();
  EXPECT_TRUE(markerLabelled(-20.0f));
  EXPECT_FALSE(markerLabelled(-12.5f));
}

TEST_F(RenderFrameTest, ThePairEditorTakesOnlyFiniteFrequencies) {
  clickTab("Main");
  ProcessingSettings.godMode = true;
  processingPipeData.secondaryCouplings = {{-3.0f, 4.0f}};
  frames(1);
  startEditing(godModeField(1));
  frames(1);
  type(std::string(40, '9').c_str());  // beyond the largest float
  frames(2);
  ASSERT_EQ(processingPipeData.secondaryCouplings.size(), 1u);
  EXPECT_EQ(processingPipeData.secondaryCouplings[0], JCouplingPair(-3.0f, 4.0f));
}

TEST_F(RenderFrameTest, MainViewCurvesFollowAnOpenedRecordingAndALoadedFile) {
  clickTab("Main");
  moleculesDB.openOrCreateDB("");  // an empty private database
  TestSupport::ScratchFolder recording;
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = 1024;
  TestSupport::writeTextRecording(recording.path().string(), parameters, 8);
  ProcessingSettings.zeroExtensionPower = 3;
  TestSupport::ScratchFolder files;
  const std::string processedFile = files.file("pair.qnmr");
  recordWithAPair(-7.25f, 7.25f).save(processedFile);
  const std::string pathField = readPath;

  StubDialogs dialogs;
  dialogs.answers.push_back({Platform::DialogResult::Okay, recording.path().string(), ""});
  UI::runMenuCommand(UI::MenuCommand::OpenRaw);
  Jobs::finishPendingJobs();
  frames(2);
  ASSERT_FALSE(processingPipeData.convolvedSpectrum.freqs.empty()) << ProcessingExceptions.msg();
  expectCurvesOfTheRecord();

  dialogs.answers.push_back({Platform::DialogResult::Okay, processedFile, ""});
  UI::runMenuCommand(UI::MenuCommand::LoadProcessed);
  Jobs::finishPendingJobs();
  frames(2);
  ASSERT_EQ(processingPipeData.secondaryCouplings, (JCouplingList{{-7.25f, 7.25f}}));
  expectCurvesOfTheRecord();
  EXPECT_TRUE(markerLabelled(7.25f));
  std::strcpy(readPath, pathField.c_str());
}

// ---- Menu ----

TEST_F(RenderFrameTest, MenuCommandsRunTheirActions) {
  struct Case {
    UI::MenuCommand command;
    const char* dialog;
  };
  const Case cases[] = {
      {UI::MenuCommand::OpenRaw, "pickFolder"},
      {UI::MenuCommand::OpenProprietary, "pickFolder"},
      {UI::MenuCommand::SaveProcessed, "saveFile"},
      {UI::MenuCommand::LoadProcessed, "openFile"},
  };
  holdARecording();
  for (const Case& c : cases) {
    StubDialogs dialogs;  // every dialog is cancelled
    UI::runMenuCommand(c.command);
    Jobs::finishPendingJobs();
    EXPECT_EQ(dialogs.requests, std::vector<std::string>{c.dialog});
  }
}

TEST_F(RenderFrameTest, PrintReportPrintsTheBaseReport) {
  moleculesDB.openOrCreateDB("");  // an empty private database
  PrintStubs stubs;
  UI::runMenuCommand(UI::MenuCommand::PrintReport);
  Jobs::finishPendingJobs();
  ASSERT_EQ(stubs.printed.size(), 1u) << (stubs.alerts.empty() ? "" : stubs.alerts.front().informativeText);
  EXPECT_NE(stubs.printed.front().find("Quor NMR Report"), std::string::npos);
}

// A report whose match takes long (a large database) leaves the frames drawing the loading window;
// a close request meanwhile (SIGTERM, the window's close button) drops the report: no print dialog
// follows. The request stays for the rest of the process, so the test runs in a child process,
// which tells what went wrong on its standard error.
TEST_F(RenderFrameTest, FramesDrawWhileAReportIsPreparedAndACloseRequestDropsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(120);  // a child that hangs ends
        moleculesDB.openOrCreateDB("");  // an empty private database
        holdARecording();
        PrintStubs stubs;
        SlowReportMatcher slow;
        UI::queueKeyPress({.key = 'P', .ctrl = true});
        frames(1);
        bool sound = slow.serveUntilStarted();
        if (!sound) std::fprintf(stderr, "the report's match did not start\n");
        frames(3);
        const ImGuiWindow* loading = ImGui::FindWindowByName("Loading...");
        if (loading == nullptr || !loading->Active) {
          std::fprintf(stderr, "no loading window was drawn while the report was prepared\n");
          sound = false;
        }
        Platform::AppWindow::requestClose();
        slow.open();
        if (!Jobs::finishJobsForExit(SlowReportMatcher::kSafetyLimit)) {
          std::fprintf(stderr, "the report's job did not end\n");
          sound = false;
        }
        if (!stubs.printed.empty() || !stubs.alerts.empty()) {
          std::fprintf(stderr, "the report was not dropped: %zu printed, %zu alerts\n", stubs.printed.size(),
                       stubs.alerts.size());
          sound = false;
        }
        std::_Exit(sound ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RenderFrameTest, ShortcutPressedAndReleasedWithinOneFrameRunsOnce) {
  holdARecording();
  StubDialogs dialogs;
  UI::queueKeyPress({.key = 'S', .ctrl = true});  // the press; its release comes before the next frame
  frames(1);
  Jobs::finishPendingJobs();
  EXPECT_EQ(dialogs.requests, std::vector<std::string>{"saveFile"});

  frames(1);
  Jobs::finishPendingJobs();
  EXPECT_EQ(dialogs.requests.size(), 1u) << "a press runs its command once";

  UI::queueKeyPress({.key = 'S', .ctrl = true});
  UI::queueKeyPress({.key = 'O', .ctrl = true, .shift = true});
  UI::queueKeyPress({.key = 'S'});  // typing an "s" is no shortcut
  frames(1);
  Jobs::finishPendingJobs();
  EXPECT_EQ(dialogs.requests, (std::vector<std::string>{"saveFile", "saveFile", "openFile"}))
      << "two presses within one frame run both, in order";
}

// Saving while no recording is open would write a file that empties the window when it is loaded:
// the save is refused before any file name is asked.
TEST_F(RenderFrameTest, CtrlSWithNoRecordingIsRefusedWithoutAskingForAFile) {
  const TestSupport::ScratchFolder folder;
  StubDialogs dialogs;
  dialogs.answers.push_back({Platform::DialogResult::Okay, folder.file("unnamed.qnmr"), ""});
  UI::queueKeyPress({.key = 'S', .ctrl = true});
  frames(1);
  Jobs::finishPendingJobs();
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.file("unnamed.qnmr")));
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_NE(dialogs.alerts[0].text.find("There is no recording to save"), std::string::npos);
}

// ---- A job's error ----

TEST_F(RenderFrameTest, AJobErrorIsShownAtTheNextFrameOnWhicheverTabIsSelected) {
  for (const std::string& tab : kTabs) {
    clickTab(tab);
    ASSERT_EQ(selectedTab(), tab);
    StubDialogs dialogs;
    ProcessingExceptions.throwError("No valid files found!");
    frames(1);
    Jobs::finishPendingJobs();
    ASSERT_EQ(dialogs.alerts.size(), 1u) << "on the " << tab << " tab";
    EXPECT_EQ(dialogs.alerts.front().text, "An error occured while opening: No valid files found!");
    EXPECT_EQ(selectedTab(), tab) << "the alert leaves the tab selected";
  }
}

// ---- Alerts at start-up ----

// What the last frame drew: its glyphs, and the place and colour of every vertex.
struct DrawnFrame {
  std::string text;
  std::vector<std::tuple<float, float, ImU32>> vertices;

  static DrawnFrame last() {
    DrawnFrame drawn{DrawInspection::drawnText(), {}};
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list) {
      for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
        drawn.vertices.emplace_back(vertex.pos.x, vertex.pos.y, vertex.col);
      }
    }
    return drawn;
  }
};

// An alert waiting at start-up (a molecule database that cannot be opened, a settings notice)
// opens over the window as the frames after it draw it, with the tab bar, the top row's columns
// and its tables laid out, not over a frame in which Dear ImGui is still laying them out.
TEST_F(StartingInterfaceTest, AnAlertAtStartUpOpensOverTheLayoutDrawnAfterIt) {
  StubDialogs dialogs;
  UI::noticeAtNextFrame("Cannot open the molecule database");
  DrawnFrame behindTheAlert;
  // The application's loop: a frame, then the main thread's queued work, which shows the alert.
  for (int frame = 0; dialogs.alerts.empty(); ++frame) {
    ASSERT_LT(frame, 10) << "no alert";
    RenderFrame();
    Jobs::mainQueue().drain();
    if (!dialogs.alerts.empty()) behindTheAlert = DrawnFrame::last();
  }
  frames(3);
  const DrawnFrame afterTheAlert = DrawnFrame::last();
  EXPECT_EQ(behindTheAlert.text, afterTheAlert.text);
  EXPECT_EQ(behindTheAlert.vertices.size(), afterTheAlert.vertices.size());
  EXPECT_TRUE(behindTheAlert.vertices == afterTheAlert.vertices);
}

// ---- Errors inside a frame ----

TEST_F(RenderFrameTest, AnErrorInAFrameIsLoggedAndTheNextFramesDraw) {
  struct Case {
    const char* tab;
    void (*draw)();
  };
  const Case cases[] = {
      {"Main",
       [] {
         ImGui::Begin("failing");
         ImGui::BeginTabBar("tabs");
         ImGui::BeginTabItem("tab");
         ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
         ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
         ImGui::BeginGroup();
         ImGui::Columns(2, "##columns");
         ImGui::BeginTable("table", 2);
         ImGui::TableNextColumn();
         Plot::BeginPlot("plot");
         throw std::out_of_range("vector::_M_range_check");
       }},
      {"Nodes",
       [] {
         ImGui::Begin("failing");
         Nodes::BeginNodeEditor();
         NodeEditor::BeginNode(1000);
         Plot::BeginPlot("node plot");
         throw std::logic_error("an operation has no operand");
       }},
  };
  for (const Case& c : cases) {
    clickTab(c.tab);
    const int errorsBefore = errorsLogged();
    ImGui::NewFrame();
    UI::drawFrameSafely(c.draw);
    ImGui::Render();
    EXPECT_EQ(errorsLogged(), errorsBefore + 1) << c.tab;

    frames(3);
    EXPECT_EQ(selectedTab(), c.tab);
    clickTab("Conditions");
    EXPECT_EQ(selectedTab(), "Conditions") << "the interface goes on after an error in the " << c.tab << " tab";
  }
}

}  // namespace
