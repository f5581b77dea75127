/*
 * Tests the conditions tab of the misc-data window, and the case-folding equality check behind its
 * molecule row. The fixture draws UI::ShowMiscDataWindow over one PipelineData in a headless
 * harness. It then reads back one of three things: the colours of the last frame's vertices, the
 * captured text, or the settings file. Range and molecule rows are driven by setting CondSettings
 * and record fields, then counting green and red cells. Editing tests drive widgets by their IDs
 * and check that CondSettings and the stored file agree after the frame.
 */
#include "ui/conditions_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "draw_inspection.h"
#include "ui/settings_tab_fixture.h"
#include "ui/ui_state.h"

namespace {

// ---- EqualCondition<std::string>::check ----

struct CheckCase {
  const char* target;
  const char* value;
  bool active;
  bool expected;
};

// A check passes only while the condition is active and the strings match after ASCII letters are
// folded. A trailing space fails, as do an empty target against "-" and strings whose multi-byte
// letters differ in a non-ASCII byte.
TEST(EqualConditionCheck, ComparesIgnoringAsciiCaseOnlyWhileActive) {
  const CheckCase cases[] = {
      {"ethanol", "ETHANOL", true, true},
      {"Ethanol", "eThAnOl", true, true},
      {"ethanol", "ethanol", false, false},
      {"", "", true, true},
      {"", "-", true, false},
      {"ethanol", "", true, false},
      {"ethanol", "ethanol ", true, false},
      {"ethanol", "methanol", true, false},
      {"\xC3\x89tanol", "\xC3\xA9tanol", true, false},  // only ASCII letters are folded
      {"100%", "100%", true, true},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " / " + c.value);
    // The middle argument is the condition's label, the same text the panel shows for the molecule
    // row.
    const EqualCondition<std::string> condition{c.target, "Molecule recognition result", c.active};
    EXPECT_EQ(condition.check(c.value), c.expected);
  }
}

// ---- The conditions tab ----

enum class Colour { None, Green, Red };

class ConditionsPanelTest : public SettingsTabTest {
 protected:
  void drawFrame() {
    harness.frame([this] { UI::ShowMiscDataWindow(data); });
  }

  // Draws twice, so the tables have settled their layout, and counts the table cells of the last
  // frame whose background is `colour`.
  int cellsColoured(ImU32 colour) {
    drawFrame();
    drawFrame();
    int vertices = 0;
    const ImDrawData* drawData = ImGui::GetDrawData();
    for (int list = 0; list < drawData->CmdListsCount; ++list) {
      for (const ImDrawVert& vertex : drawData->CmdLists[list]->VtxBuffer) vertices += vertex.col == colour;
    }
    // Each cell background is a quad of four vertices, so the vertex count divided by four gives
    // cells. For example, one green row of four cells gives 16 vertices and so 4. Any other vertex
    // drawn in exactly that colour would be counted too.
    return vertices / 4;
  }

  // One condition row is active: its four cells take `expected` and no cell the other colour.
  void expectOneRowColoured(Colour expected) {
    // A condition row has four cells. With Colour::None, neither green nor red may appear.
    EXPECT_EQ(cellsColoured(UI::m_green_col), expected == Colour::Green ? 4 : 0);
    EXPECT_EQ(cellsColoured(UI::m_red_col), expected == Colour::Red ? 4 : 0);
  }

  static ImGuiID conditionWidget(const char* label) {
    // Widget IDs nest: the "host" window, its "MiscData" child, the "-conditions" scope, then the
    // widget label. Labels here must match the panel's strings byte for byte.
    return idIn(idIn(childWindowId("host", "MiscData"), "-conditions"), label);
  }

  void edit(ImGuiID id, const char* text) {
    // One frame lets the field take the edit; the frame after typing is where the panel sees the
    // new text and stores it.
    startEditing(id);
    drawFrame();
    type(text);
    drawFrame();
  }

  void SetUp() override {
    SettingsTabTest::SetUp();
    // One frame is drawn before each test, so the window and its child exist before any test
    // activates a widget in them.
    drawFrame();
  }

  PipelineData data;
};

struct RangeCase {
  const char* what;
  bool active;
  float lower;
  float upper;
  float value;
  Colour expected;
};

TEST_F(ConditionsPanelTest, ARangeConditionColoursItsRowByItsValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RangeCase cases[] = {
      {"inactive, value inside", false, 0.0f, 1.0f, 0.5f, Colour::None},
      {"inactive, value outside", false, 0.0f, 1.0f, 7.0f, Colour::None},
      {"inside", true, 0.0f, 1.0f, 0.5f, Colour::Green},
      {"on the lower bound", true, 0.5f, 1.0f, 0.5f, Colour::Green},
      {"on the upper bound", true, 0.0f, 0.5f, 0.5f, Colour::Green},
      {"below", true, 0.5f, 1.0f, 0.4f, Colour::Red},
      {"above", true, 0.0f, 1.0f, 1.5f, Colour::Red},
      {"bounds equal, the value", true, 2.0f, 2.0f, 2.0f, Colour::Green},
      {"bounds equal, another value", true, 2.0f, 2.0f, 2.001f, Colour::Red},
      {"bounds reversed", true, 1.0f, 0.0f, 0.5f, Colour::Red},
      {"never computed", true, 0.0f, 1.0f, -1.0f, Colour::Red},
      {"not a number", true, 0.0f, 1.0f, nan, Colour::Red},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole condition is reassigned for each case, so no bound or flag carries over from the
    // case before. The other conditions stay inactive, so only this row can colour.
    CondSettings.jCoupling = {c.lower, c.upper, "J-Coupling", c.active};
    // The J-Coupling row reads couplingDistance. The value -1 stands for a value never computed
    // and must colour red like any other value outside the range.
    data.couplingDistance = c.value;

    expectOneRowColoured(c.expected);
  }
}

// Three rows read three different values. The expected counts, one green row and two red rows,
// change if a row reads another row's value.
TEST_F(ConditionsPanelTest, EachRangeRowReadsItsOwnValue) {
  data.couplingDistance = 5.0f;
  data.integral = 0.5f;
  data.normalizedIntegral = 9.0f;
  CondSettings.jCoupling.active = true;
  CondSettings.integralIntensity.active = true;
  CondSettings.normIntegralIntensity.active = true;

  EXPECT_EQ(cellsColoured(UI::m_green_col), 4);
  EXPECT_EQ(cellsColoured(UI::m_red_col), 8);
}

// Each condition's row shows its name and the recording's value it is checked against.
TEST_F(ConditionsPanelTest, EachRowShowsItsConditionsNameAndValue) {
  data.couplingDistance = 5.25f;
  data.integral = 0.125f;
  data.normalizedIntegral = 9.5f;
  data.euclidMatch = "Ethanol 100%";
  std::string text;
  harness.frame([&] {
    DrawInspection::startTextCapture();
    UI::ShowMiscDataWindow(data);
    text = DrawInspection::finishTextCapture();
  });
  // Values print with six decimals. The labels must appear exactly as the panel spells them.
  DrawInspection::expectInOrder(text, {"Current value", "J-Coupling", "5.250000", "Itengral intensivity", "0.125000",
                                       "Normalized Itengral intensivity", "9.500000", "Molecule recognition result",
                                       "Ethanol 100%"});
}

// Each value the tab shows is a number or "-": a value that is not finite (an older build's
// processed-data file may hold one) and a signal-to-noise ratio that is not positive (none of the
// signals' ratios had a meaning, or no recording yet) show "-", never "nan" or "inf".
TEST_F(ConditionsPanelTest, AValueThatIsNotFiniteOrARatioWithoutMeaningShowsADash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float value;  // of every other property and every condition's current value
    const char* shown;
    float signalToNoise;
    const char* ratioShown;
  };
  const Case cases[] = {
      {"not a number", nan, "-", nan, "-"},
      {"infinite", inf, "-", inf, "-"},
      {"minus infinity", -inf, "-", -inf, "-"},
      {"no signal's ratio had a meaning", 2.5f, "2.500000", 0.0f, "-"},
      {"no recording yet", 2.5f, "2.500000", -1.0f, "-"},
      {"a ratio that has a meaning", 2.5f, "2.500000", 12.5f, "12.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One value goes to every float property at once, so every table row and every condition row
    // shows the same text.
    data.mainFrequency = data.integral = data.normalizedIntegral = data.spectralLineWidth = data.peakMagnitudeCopy =
        data.couplingDistance = c.value;
    data.signalToNoise = c.signalToNoise;
    std::string text;
    harness.frame([&] {
      DrawInspection::startTextCapture();
      UI::ShowMiscDataWindow(data);
      text = DrawInspection::finishTextCapture();
    });

    // The text log renders a table cell row as "| label | value |" followed by a newline, so each
    // expected row is built in that form.
    const std::string value = std::string(" | ") + c.shown + " |\n";
    for (const std::string& row :
         {"| Main spectral line location, Hz" + value, "| Main spectral line integral intensivity" + value,
          "| Main spectral line integral (normalized)" + value, "| Main spectral line width, Hz" + value,
          "| Main spectral line amplitude" + value, std::string("| Signal to noise ratio | ") + c.ratioShown + " |\n",
          "Max: { 1.000 }" + value}) {
      EXPECT_NE(text.find(row), std::string::npos) << row << "in:\n" << text;
    }
    // No "nan" or "inf" may appear anywhere in the tab's text, not only in the rows checked above.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  }
}

struct MoleculeCase {
  const char* target;
  const char* title;
  bool active;
  Colour expected;
};

TEST_F(ConditionsPanelTest, TheMoleculeRowComparesTheTitleIgnoringCase) {
  const MoleculeCase cases[] = {
      {"ethanol", "ETHANOL", true, Colour::Green},
      {"ethanol", "Methanol", true, Colour::Red},
      {"ethanol", "ETHANOL", false, Colour::None},
      {"", "-", true, Colour::Red},
      {"", "", true, Colour::Green},
  };
  for (const MoleculeCase& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " / " + c.title);
    // Only the target and the active flag are set. The molecule row has no bounds.
    CondSettings.moleculeRecognition.target = c.target;
    CondSettings.moleculeRecognition.active = c.active;
    data.euclidMatch = c.title;

    expectOneRowColoured(c.expected);
  }
}

TEST_F(ConditionsPanelTest, TogglingAConditionWritesTheFileInThatFrame) {
  // The "##use_" prefix followed by the condition label names its checkbox. Activating it and
  // drawing one frame must toggle the condition and save it.
  activate(conditionWidget("##use_Itengral intensivity"));
  drawFrame();

  EXPECT_TRUE(CondSettings.integralIntensity.active);
  // The stored file must equal everything in memory, not only the toggled flag.
  EXPECT_EQ(storedSettings().second, CondSettings);
}

TEST_F(ConditionsPanelTest, EditingABoundWritesTheFile) {
  // "##_Mn" names a row's lower-bound field and "##_Mx:" its upper-bound field. The colon belongs
  // to the upper field's ID.
  edit(conditionWidget("##_MnJ-Coupling"), "0.25");
  EXPECT_FLOAT_EQ(CondSettings.jCoupling.lower, 0.25f);
  EXPECT_FLOAT_EQ(storedSettings().second.jCoupling.lower, 0.25f);

  edit(conditionWidget("##_Mx:Normalized Itengral intensivity"), "7.5");
  EXPECT_FLOAT_EQ(CondSettings.normIntegralIntensity.upper, 7.5f);
  EXPECT_FLOAT_EQ(storedSettings().second.normIntegralIntensity.upper, 7.5f);
}

TEST_F(ConditionsPanelTest, TypingATargetWritesTheFileForEachCharacter) {
  startEditing(conditionWidget("##_targMolecule recognition result"));
  drawFrame();
  // Each frame types one more character. After each frame, memory and file both hold the prefix
  // typed so far, so the file is written on every keystroke.
  for (const std::string typed : {"e", "et", "eth"}) {
    type(typed.substr(typed.size() - 1).c_str());
    drawFrame();
    EXPECT_EQ(CondSettings.moleculeRecognition.target, typed);
    EXPECT_EQ(storedSettings().second.moleculeRecognition.target, typed);
  }
}

TEST_F(ConditionsPanelTest, FramesWithoutAnEditWriteNothing) {
  CondSettings.jCoupling.active = true;
  for (int i = 0; i < 3; ++i) drawFrame();

  // An active condition redrawn with no input must not create a settings file.
  EXPECT_FALSE(settingsFileExists());
}

TEST_F(ConditionsPanelTest, ATargetTooLongForTheFieldIsCut) {
  CondSettings.moleculeRecognition.target = std::string(3000, 'a');

  drawFrame();

  // The target field holds 2047 bytes plus a terminator. Drawing it with a 3000-byte target cuts
  // the stored string to 2047.
  EXPECT_EQ(CondSettings.moleculeRecognition.target, std::string(2047, 'a'));
}

TEST_F(ConditionsPanelTest, AFailedSaveIsShownAndTheEditStaysInMemory) {
  // The folder does not exist, so writing the settings file there fails.
  const std::string path = settingsPath() + "/no-such-folder/qnmr_settings.nmrset";
  Saver::Settings::setPath(path);

  activate(conditionWidget("##use_J-Coupling"));
  drawFrame();

  EXPECT_TRUE(CondSettings.jCoupling.active);
  EXPECT_EQ(errorsLogged(), 1);
  const std::vector<std::string> notices = noticesShown();
  ASSERT_EQ(notices.size(), 1u);
  // rfind(..., 0) == 0 tests for a prefix. The notice must begin with the unsaved-changes message,
  // the path and the system's reason.
  EXPECT_EQ(notices[0].rfind("Changes to the settings are not saved: " + path + ": No such file or directory.", 0), 0u)
      << notices[0];
}

}  // namespace
