/*
 * Tests the settings panel by drawing it in harness frames and driving its widgets through ImGui
 * identifiers, built from the host window, a table and a label. SetUp draws one frame; each test
 * then presses, drags or chooses, and checks both the global ProcessingSettings and what
 * storedSettings reads back from the settings file. Clicks activate a widget by its identifier.
 * Sliders need a real mouse position, which is found by scanning a table column until the slider
 * is hovered.
 */
#include "ui/settings_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/settings_tab_fixture.h"

namespace {

class SettingsPanelTest : public SettingsTabTest {
 protected:
  void drawFrame() { harness.frame([] { UI::drawSettingsPanel(); }); }

  // The identifier of a widget in one of the panel's tables.
  static ImGuiID widget(const char* table, const char* label) { return idIn(idIn(windowId("host"), table), label); }

  // Activating and then drawing a frame lets the panel see the press and act on it within that
  // frame.
  void press(ImGuiID id) {
    activate(id);
    drawFrame();
  }

  // A point over the widget `id` in the second column of `table`, found by moving the mouse down
  // that column until the widget is hovered.
  ImVec2 pointOver(ImGuiID table, ImGuiID id) {
    // The widgets sit in column 1. The scan moves down that column's midline 2 pixels at a time,
    // drawing one frame per step, until ImGui reports the widget hovered.
    const ImGuiTable* found = ImGui::TableFindByID(table);
    const float x = (found->Columns[1].MinX + found->Columns[1].MaxX) / 2;
    for (float y = found->OuterRect.Min.y; y < found->OuterRect.Max.y; y += 2) {
      harness.mouseAt(ImVec2(x, y));
      drawFrame();
      if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    ADD_FAILURE() << "widget not found";
    return ImVec2(-1, -1);
  }

  void SetUp() override {
    SettingsTabTest::SetUp();
    // One frame is drawn so the window and its tables exist before any identifier or table is
    // looked up.
    drawFrame();
  }
};

struct CheckboxCase {
  const char* table;
  const char* label;
  bool Settings::*field;
};

TEST_F(SettingsPanelTest, EachCheckboxTogglesOnlyItsOwnFieldAndWritesTheFileInThatFrame) {
  const CheckboxCase cases[] = {
      {"##table-plotting", "Link X axes", &Settings::linkXAxes},
      {"##table-plotting", "Link Y axes", &Settings::linkYAxes},
      {"##table-reading", "##keep-signals", &Settings::keepSignals},
      {"##table-processing", "##auto-filtering-rate", &Settings::autoFilteringRate},
      {"##table-processing", "##central-apodization", &Settings::centralApodization},
      {"##table-processing", "##align-peaks", &Settings::alignMainPeaks},
      {"##table-analysis", "##symm-search-alg", &Settings::symmetricSearch},
      {"##table-analysis", "##douse-50hz", &Settings::douse50Hz},
  };
  for (const CheckboxCase& c : cases) {
    SCOPED_TRACE(c.label);
    ProcessingSettings = Settings{};
    Settings expected;
    // expected is the default with only this field flipped. Comparing whole records therefore
    // shows that no other field changed.
    expected.*c.field = !(expected.*c.field);

    press(widget(c.table, c.label));

    EXPECT_EQ(ProcessingSettings, expected);
    // The file read back in the same frame must already hold the change.
    EXPECT_EQ(storedSettings().first, expected);
  }
}

// The one setting that the settings file does not keep still changes in memory.
TEST_F(SettingsPanelTest, FastZeroExtensionChangesInMemory) {
  press(widget("##table-processing", "##fast-extend"));

  // The press turns the setting off in memory. The file is still written, although it does not
  // keep this field.
  EXPECT_FALSE(ProcessingSettings.fastZeroExtension);
  EXPECT_TRUE(settingsFileExists());
}

TEST_F(SettingsPanelTest, ChoosingUsInTheTimeUnitsComboWritesTheFile) {
  press(widget("##table-reading", "##time-units"));
  // ImGui names the first combo's popup "##Combo_00", so finding it shows the combo opened.
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(settingsFileExists()) << "opening the combo is no change";

  // Pressing the "us" item inside the popup chooses it, which writes the file.
  press(idIn(popup->ID, "us"));

  EXPECT_EQ(ProcessingSettings.timeUnits, "us");
  EXPECT_EQ(storedSettings().first.timeUnits, "us");
}

TEST_F(SettingsPanelTest, FramesWithoutAChangeWriteNothing) {
  // Three frames without a change must leave no settings file behind.
  for (int i = 0; i < 3; ++i) drawFrame();

  EXPECT_FALSE(settingsFileExists());
}

struct SliderCase {
  const char* table;
  const char* label;
  float min;
  float max;
  float (*value)(const Settings&);
};

// Dragging a slider far to the left sets its lower bound, far to the right its upper bound; each
// frame of the drag writes the file.
TEST_F(SettingsPanelTest, SlidersSpanTheirRanges) {
  const SliderCase cases[] = {
      {"##table-reading", "##first-n-signals", -1, 700, [](const Settings& s) { return float(s.firstNSignals); }},
      {"##table-processing", "##base-freq", 1700, 2000, [](const Settings& s) { return s.baseFrequency; }},
      {"##table-processing", "##zero-extesion", 0, 10, [](const Settings& s) { return float(s.zeroExtensionPower); }},
      {"##table-processing", "##conv-stretch", -3, 3, [](const Settings& s) { return s.convStretch; }},
      {"##table-processing", "##weight-func-stretch", 0.25f, 8, [](const Settings& s) { return s.weightFuncStretch; }},
      {"##table-processing", "##mean-std-thresh", -1, 5, [](const Settings& s) { return s.meanStdThreshold; }},
      {"##table-analysis", "##knn-k", 1, 7, [](const Settings& s) { return float(s.knnK); }},
      {"##table-analysis", "##num-wav-weights", 2, 50, [](const Settings& s) { return float(s.numWaveletWeights); }},
      {"##table-analysis", "##N-prim-peaks", 2, 20, [](const Settings& s) { return float(s.numPrimaryPeaks); }},
      {"##table-analysis", "##max-peak-diff", 0.01f, 10, [](const Settings& s) { return s.maxPeakDiff; }},
      {"##table-analysis", "##peak-align-sampling", 1, 10, [](const Settings& s) { return float(s.peakAlignSampling); }},
      {"##table-analysis", "##peak-align-window", 0.01f, 3, [](const Settings& s) { return s.peakAlignWindow; }},
      {"##table-analysis", "##min-neighbor-dist", 0.01f, 10, [](const Settings& s) { return s.minNeighbourDist; }},
  };
  for (const SliderCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ImGuiID table = idIn(windowId("host"), c.table);
    // The slider is pressed at the point found, then dragged far past each end. Its value clamps
    // to the bound, and the file is read back after each frame of the drag.
    const ImVec2 grab = pointOver(table, idIn(table, c.label));
    harness.mouseDown(true);
    drawFrame();

    harness.mouseAt(ImVec2(-10000, grab.y));
    drawFrame();
    EXPECT_FLOAT_EQ(c.value(ProcessingSettings), c.min);
    EXPECT_FLOAT_EQ(c.value(storedSettings().first), c.min);

    harness.mouseAt(ImVec2(10000, grab.y));
    drawFrame();
    EXPECT_FLOAT_EQ(c.value(ProcessingSettings), c.max);
    EXPECT_FLOAT_EQ(c.value(storedSettings().first), c.max);

    // Releasing the button ends the drag before the next case.
    harness.mouseDown(false);
    drawFrame();
  }
}

TEST_F(SettingsPanelTest, ResetRestoresEveryDefaultKeepsTheConditionsAndWritesTheFile) {
  ProcessingSettings.knnK = 5;
  ProcessingSettings.timeUnits = "us";
  ProcessingSettings.fastZeroExtension = false;
  ProcessingSettings.godMode = true;
  ProcessingSettings.autoFilteringThreshold = 350.0f;
  ProcessingSettings.svmKernelType = 2;
  CondSettings.jCoupling = {2.0f, 3.5f, "J-Coupling", true};
  // A copy of the conditions, to show that Reset leaves them untouched.
  const ConditionsSettings conditions = CondSettings;

  press(idIn(windowId("host"), "Reset settings"));

  EXPECT_EQ(ProcessingSettings, Settings{});
  EXPECT_EQ(CondSettings, conditions);
  // Both records are read back from the file that Reset wrote.
  const auto [storedSettingsRecord, storedConditions] = storedSettings();
  EXPECT_EQ(storedSettingsRecord, Settings{});
  EXPECT_EQ(storedConditions, conditions);
}

// The window says that the change is not saved, naming the file and the reason, once: the frames
// after it that fail to save again (a slider dragged on a full disk) say nothing more.
TEST_F(SettingsPanelTest, AFailedSaveIsShownOnceAndTheChangeStaysInMemory) {
  // A folder that does not exist makes every save fail.
  const std::string path = settingsPath() + "/no-such-folder/qnmr_settings.nmrset";
  Saver::Settings::setPath(path);

  // Three toggles leave keepSignals opposite its default, false here. Yet only one error is logged
  // and one notice is shown.
  press(widget("##table-reading", "##keep-signals"));
  press(widget("##table-reading", "##keep-signals"));
  press(widget("##table-reading", "##keep-signals"));

  EXPECT_FALSE(ProcessingSettings.keepSignals);
  EXPECT_EQ(errorsLogged(), 1);
  EXPECT_EQ(noticesShown(), std::vector<std::string>{"Changes to the settings are not saved: " + path +
                                                      ": No such file or directory. They stay in use until the "
                                                      "application closes; once the file can be written again, the "
                                                      "next change saves them all."});
}

}  // namespace
