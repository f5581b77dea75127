/*
 * Checks the progress widgets by drawing each in one frame of a headless harness, then reading the
 * last frame's vertices and glyphs back through DrawInspection. A bar's fill is found as the four
 * vertices of a colour used nowhere else: kFill for the buffering bar, and the style's
 * hovered-button colour for the loading window. Text is found by searching the drawn glyphs with
 * the expected text's spaces removed.
 */
#include "ui/progress_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "draw_inspection.h"
#include "widgets/imgui_harness.h"

namespace {

// Two distinct colours, so a fill can be picked out of the draw data by its colour alone.
const ImU32 kBackground = IM_COL32(10, 20, 30, 255);
const ImU32 kFill = IM_COL32(200, 100, 50, 255);

class ProgressWidgetsTest : public ::testing::Test {
 protected:
  ImGuiHarness harness;
};

TEST_F(ProgressWidgetsTest, BufferingBarFillsItsLeftSeventyPercent) {
  const struct {
    float value;
    float fill;  // fraction of the bar's width
  } cases[] = {{1.0f, 0.7f}, {0.5f, 0.35f}, {0.0f, 0.0f}};
  // The bar is the size's width less twice the frame padding.
  const float width = 400.0f - 2.0f * ImGui::GetStyle().FramePadding.x;
  for (const auto& c : cases) {
    float barWidth = 0.0f;
    ImVec2 start;
    harness.frame([&] {
      start = ImGui::GetCursorScreenPos();
      barWidth = UI::BufferingBar("##bar", c.value, ImVec2(400, 6), kBackground, kFill);
    });
    // The returned width is 0.7 of the bar for every value; only the fill inside it changes.
    EXPECT_FLOAT_EQ(barWidth, 0.7f * width);
    const DrawInspection::ColorBounds fill = DrawInspection::verticesOfColor(kFill);
    // One quad, even at value 0, where it keeps four vertices and a width of 0.
    ASSERT_EQ(fill.count, 4) << c.value;
    EXPECT_FLOAT_EQ(fill.box.Min.x, start.x);
    // For value 0.5 the fill is 0.5 × 0.7 = 0.35 of the width, starting at the bar's left edge.
    EXPECT_NEAR(fill.box.GetWidth(), c.fill * width, 1e-3f) << c.value;
  }
}

// The label joins stage and counts as "stage: done/total": a done count above its total, an empty
// stage, and a stage holding '%' all come out verbatim.
TEST_F(ProgressWidgetsTest, LoadingWindowShowsStageAndCounts) {
  const struct {
    ProgressSnapshot progress;
    const char* text;
  } cases[] = {{{"Reading signals", 12, 40}, "Reading signals: 12/40"},
               {{"Peaks", 41, 40}, "Peaks: 41/40"},
               {{"", 0, 0}, ": 0/0"},
               {{"100% %d done", 3, 7}, "100% %d done: 3/7"}};
  for (const auto& c : cases) {
    harness.frame([&] { UI::DrawLoadingWindow("Loading...", c.progress); });
    const std::string text = DrawInspection::drawnText();
    EXPECT_NE(text.find(DrawInspection::withoutSpaces(c.text)), std::string::npos) << text;
  }
}

TEST_F(ProgressWidgetsTest, LoadingWindowFillIsEmptyBeforeATotalIsKnown) {
  for (const auto& [progress, fraction] :
       {std::pair{ProgressSnapshot{"Reading signals", 0, 0}, 0.0f}, std::pair{ProgressSnapshot{"Reading signals", 40, 40}, 0.7f}}) {
    ImU32 hovered = 0;
    // Only the second frame's draw data is inspected.
    for (int i = 0; i < 2; ++i) {
      harness.frame([&] {
        hovered = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
        UI::DrawLoadingWindow("Loading...", progress);
      });
    }
    const DrawInspection::ColorBounds bar = DrawInspection::verticesOfColor(hovered);
    ASSERT_EQ(bar.count, 4);
    EXPECT_NEAR(bar.box.GetWidth(), fraction * (400.0f - 2.0f * ImGui::GetStyle().FramePadding.x), 1e-3f);
  }
}

// While a stage's end cannot be foreseen (a training), the loading window shows the stage without
// its counts, and its bar never reads as finished: a quarter of it, at most, sweeps across it.
TEST_F(ProgressWidgetsTest, LoadingWindowSweepsWhileAStageHasNoForeseenEnd) {
  // The fourth field marks the stage as having no foreseen end, so "11/11" must not be drawn.
  const ProgressSnapshot matching{"Matching", 11, 11, true};
  const float width = 400.0f - 2.0f * ImGui::GetStyle().FramePadding.x;
  // Start at the opposite extremes so that the min and max over the frames can only move inward.
  float leftmost = width;
  float rightmost = 0.0f;
  float widest = 0.0f;
  for (int i = 0; i < 120; ++i) {  // two seconds of frames: more than one sweep
    ImU32 hovered = 0;
    ImU32 background = 0;
    harness.frame([&] {
      hovered = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
      background = ImGui::GetColorU32(ImGuiCol_Button);
      UI::DrawLoadingWindow("Loading...", matching);
    });
    // Fill edges are measured from the bar background's left edge.
    const float barLeft = DrawInspection::verticesOfColor(background).box.Min.x;
    const std::string text = DrawInspection::drawnText();
    ASSERT_NE(text.find("Matching"), std::string::npos) << text;
    ASSERT_EQ(text.find("11/11"), std::string::npos) << text;
    const DrawInspection::ColorBounds fill = DrawInspection::verticesOfColor(hovered);
    ASSERT_EQ(fill.count, 4);
    widest = std::max(widest, fill.box.GetWidth());
    leftmost = std::min(leftmost, fill.box.Min.x - barLeft);
    rightmost = std::max(rightmost, fill.box.Max.x - barLeft);
  }
  // For a width of 400 the segment is 0.25 × 0.7 × 400 = 70 pixels, and over the sweep it touches
  // both 0 and 280.
  EXPECT_NEAR(widest, 0.25f * 0.7f * width, 0.5f);
  EXPECT_NEAR(leftmost, 0.0f, 0.5f);
  EXPECT_NEAR(rightmost, 0.7f * width, 0.5f);
}

TEST_F(ProgressWidgetsTest, IndicatorsDrawAnItemOfTheirSize) {
  bool drawn = false;
  ImVec2 spinnerSize, circleSize;
  harness.frame([&] {
    drawn = UI::Spinner("##spinner", 10.0f, 3, kFill);
    spinnerSize = ImGui::GetItemRectSize();
    UI::LoadingIndicatorCircle("##circle", 20.0f, ImVec4(1, 0, 0, 1), ImVec4(0, 0, 1, 1), 8, 4.0f);
    circleSize = ImGui::GetItemRectSize();
    UI::LoadingIndicatorCircle("##none", 20.0f, ImVec4(1, 0, 0, 1), ImVec4(0, 0, 1, 1), 0, 4.0f);
  });
  EXPECT_TRUE(drawn);
  // The spinner's item is twice the radius wide and twice the radius plus frame padding tall; the
  // circle's is 2 × 20 = 40 wide.
  EXPECT_FLOAT_EQ(spinnerSize.x, 20.0f);
  EXPECT_FLOAT_EQ(spinnerSize.y, 2.0f * (10.0f + ImGui::GetStyle().FramePadding.y));
  EXPECT_FLOAT_EQ(circleSize.x, 40.0f);
  // The circle with a count of 0 is drawn as well, and the spinner's kFill vertices are still
  // present.
  EXPECT_GT(DrawInspection::verticesOfColor(kFill).count, 0);
}

}  // namespace
