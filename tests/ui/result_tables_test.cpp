/*
 * Tests the drawing of result tables in an ImGui harness. couplingCellText is checked directly.
 * The J-coupling and match tables are each drawn in one frame, and the text captured from that
 * frame is matched in order. One test reads ImGui's internal table state to confirm that a huge
 * table begins only the rows in view, and another finds the match table's colours by looking up
 * vertices of the red and green colours.
 */
#include "ui/result_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "draw_inspection.h"
#include "ui/group_panel.h"
#include "ui/ui_state.h"
#include "widgets/imgui_harness.h"

namespace {

TEST(CouplingCellText, SixCharactersCutNotRounded) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {12.345678f, "12.345"},
      {-3.25f, "-3.250"},
      {1234.5f, "1234.5"},
      {123456.0f, "123456"},
      {-3.5f, "-3.500"},
      {4.25f, "4.2500"},
      {7.75f, "7.7500"},
      {0.0f, "0.0000"},
      {9.99999f, "9.9999"},
      {std::numeric_limits<float>::infinity(), "inf.  "},
      {-std::numeric_limits<float>::infinity(), "-inf. "},
  };
  for (const auto& c : cases) EXPECT_EQ(UI::couplingCellText(c.value), c.text) << c.value;
  // NaN is checked only by its length and the "nan." text, so a leading minus sign is accepted.
  const std::string nan = UI::couplingCellText(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan.size(), 6u);
  EXPECT_NE(nan.find("nan."), std::string::npos);
}

class ResultTablesTest : public ::testing::Test {
 protected:
  // Draws `body` in one frame and returns the text it drew.
  template <typename Body>
  std::string textOf(Body body) {
    std::string text;
    harness.frame([&] {
      DrawInspection::startTextCapture();
      body();
      text = DrawInspection::finishTextCapture();
    });
    // An empty label stack after the frame means every group panel that was begun was also ended.
    EXPECT_TRUE(UI::s_GroupPanelLabelStack.empty());
    return text;
  }

  ImGuiHarness harness;
};

TEST_F(ResultTablesTest, JCouplingTableShowsOneRowPerPair) {
  PipelineData data;
  data.jCouplings = {{-3.5f, 4.25f}, {10.0f, 22.125f}};
  const std::string text = textOf([&] { UI::drawJCouplingTable(data); });
  // Each dJ is the sum of the pair's magnitudes: 3.5 + 4.25 = 7.75 and 10 + 22.125 = 32.125.
  DrawInspection::expectInOrder(text, {"J-Coupiling", "J1", "J2", "dJ", "-3.500", "4.2500", "7.7500", "10.000", "22.125", "32.125"});
}

TEST_F(ResultTablesTest, JCouplingTableWithoutPairsHasOnlyItsHeader) {
  const std::string text = textOf([] { UI::drawJCouplingTable(PipelineData{}); });
  DrawInspection::expectInOrder(text, {"J1", "J2", "dJ"});
  // No '.' in the text means no number cell was drawn.
  EXPECT_EQ(text.find('.'), std::string::npos) << text;
}

TEST_F(ResultTablesTest, JCouplingTableDrawsOnlyTheRowsInView) {
  PipelineData data;
  // A million equal rows drawn over five frames. In each frame the last row begun must stay small,
  // which shows that rows outside the view are skipped.
  data.jCouplings.assign(1'000'000, {-3.5f, 4.25f});
  for (int frame = 0; frame < 5; ++frame) {
    harness.frame([&] { UI::drawJCouplingTable(data); });
    // The table keeps the index of the last row begun (the header row is row 0).
    ASSERT_EQ(GImGui->Tables.GetBufSize(), 1);
    const ImGuiTable* table = GImGui->Tables.GetByIndex(0);
    EXPECT_LT(table->CurrentRow, 100) << "of a million rows, about twenty are in view";
  }
}

TEST_F(ResultTablesTest, MatchTableColoursRowsOnlyWhenTheMethodsDisagree) {
  const struct {
    const char* svm;
    const char* euclid;
    bool coloured;
  } cases[] = {{"-", "-", false}, {"<need more data>", "<need more data>", false}, {"Water", "Ethanol", true}};
  for (const auto& c : cases) {
    PipelineData data;
    data.svmMatch = c.svm;
    data.euclidMatch = c.euclid;
    const std::string text = textOf([&] { UI::showMatchResults(data); });
    DrawInspection::expectInOrder(text, {"Molecule match result", "Method", "Match", "SVM Match (high scale)", c.svm,
                         "Euclidean closest (low scale)", c.euclid});
    const DrawInspection::ColorBounds red = DrawInspection::verticesOfColor(UI::m_red_col);
    const DrawInspection::ColorBounds green = DrawInspection::verticesOfColor(UI::m_green_col);
    EXPECT_EQ(red.count > 0, c.coloured) << c.svm;
    EXPECT_EQ(green.count > 0, c.coloured) << c.svm;
    if (c.coloured) {
      EXPECT_LT(red.box.Max.y, green.box.Max.y);  // the SVM row above the Euclidean row
    }
  }
}

TEST_F(ResultTablesTest, MatchTextIsShownLiterally) {
  PipelineData data;
  // '%' and "%s" must appear exactly as typed, so the title is not used as a format string.
  data.svmMatch = "100% %s water";
  data.euclidMatch = "100% %s water";
  const std::string text = textOf([&] { UI::showMatchResults(data); });
  EXPECT_NE(text.find("100% %s water"), std::string::npos);
}

}  // namespace
