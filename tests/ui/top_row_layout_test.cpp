#include "ui/top_row_layout.h"

#include <gtest/gtest.h>

namespace {

using Borders = UI::TopRowLayout::Borders;

constexpr float kButtons = 260.0f;  // what the first column needs
constexpr float kMin = 10.0f;       // the least column width

UI::TopRowLayout::Row row(float width) { return {width, kButtons, kMin}; }

// A layout whose row was first laid out with `borders`, as the columns showed them.
UI::TopRowLayout laidOut(Borders borders, float width) {
  UI::TopRowLayout layout;
  EXPECT_EQ(layout.place(borders, row(width)), borders);
  return layout;
}

TEST(TopRowLayoutTest, NarrowWindowWidensTheFirstColumnOnlyWhileItIsNarrow) {
  const Borders wide{0.2f, 0.6f};
  UI::TopRowLayout layout = laidOut(wide, 1400.0f);
  Borders shown = layout.place(wide, row(2000.0f));
  EXPECT_EQ(shown, wide) << "the same proportions at every width that holds the buttons";

  shown = layout.place(shown, row(400.0f));
  EXPECT_FLOAT_EQ(shown[0], kButtons / 400.0f);
  EXPECT_NEAR((shown[1] - shown[0]) / (1.0f - shown[0]), 0.5f, 1e-6f) << "the other two share the rest as before";

  shown = layout.place(shown, row(285.0f));
  EXPECT_LE(shown[1], 1.0f - kMin / 285.0f) << "the last column keeps its least width";
  EXPECT_GE(shown[1] - shown[0], kMin / 285.0f - 1e-6f);

  shown = layout.place(shown, row(1.0f));
  EXPECT_GE(shown[0], 0.0f);
  EXPECT_LE(shown[0], shown[1]);
  EXPECT_LE(shown[1], 1.0f);

  EXPECT_EQ(layout.place(shown, row(1400.0f)), wide) << "a resize back restores the row";
}

TEST(TopRowLayoutTest, BordersMovedByHandBecomeTheProportions) {
  UI::TopRowLayout layout = laidOut({0.2f, 0.6f}, 1400.0f);
  const Borders dragged{0.3f, 0.5f};
  EXPECT_EQ(layout.place(dragged, row(1400.0f)), dragged);
  EXPECT_EQ(layout.place(dragged, row(1000.0f)), dragged);

  // In a narrow window the first column is wider than its part; a drag of the second border keeps
  // the first column's part and the split of the rest that the user sees.
  Borders shown = layout.place(dragged, row(520.0f));
  ASSERT_FLOAT_EQ(shown[0], 0.5f);
  shown = layout.place({shown[0], 0.9f}, row(520.0f));
  EXPECT_FLOAT_EQ(shown[1], 0.9f);
  shown = layout.place(shown, row(1400.0f));
  EXPECT_FLOAT_EQ(shown[0], 0.3f);
  EXPECT_NEAR(shown[1], 0.3f + 0.7f * 0.8f, 1e-6f);
}

}  // namespace
