/*
 * Tests the reduction of a series to the points that still matter at column resolution, and the
 * thinning of a point list to a fixed count. `Decimate` feeds a vector through the index-accessor
 * interface of `DecimateToColumns`, with the visible span [left, right] and a column width. The
 * cases check several rules: each column keeps only its lowest and highest y, in input order;
 * sparse series pass untouched; points outside the span shrink to the last one before it and the
 * first one after it; non-finite points are dropped.
 */
#include "widgets/plot_decimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Returns a fresh vector each call. x is compared against left, right and columnWidth, here one
// unit per column unless given.
std::vector<ImVec2> Decimate(const std::vector<ImVec2>& points, float left, float right,
                             float columnWidth = 1.0f) {
    std::vector<ImVec2> out;
    Plot::DecimateToColumns(
        static_cast<int>(points.size()), [&](int i) { return points[i]; }, left, right,
        columnWidth, out);
    return out;
}

// Columns are one unit wide, so x 0.1..0.9 falls in column 0 and 1.2..1.7 in column 1. Column 0's
// extremes are 90 at x 0.3 and 10 at x 0.5, kept in that x order. Column 1's extremes are 5 at x
// 1.2 and 95 at x 1.5. The values 50, 40 and 60 are dropped.
TEST(PlotDecimationTest, KeepsEachColumnsExtremesInOrder) {
    // Column 0 rises to its top after its bottom; column 1 falls.
    const std::vector<ImVec2> points = {{0.1f, 50}, {0.3f, 90}, {0.5f, 10}, {0.9f, 40},
                                        {1.2f, 5},  {1.5f, 95}, {1.7f, 60}};
    const auto out = Decimate(points, 0.0f, 100.0f);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].y, 90);  // lowest point (largest pixel y) came first
    EXPECT_EQ(out[1].y, 10);
    EXPECT_EQ(out[2].y, 5);
    EXPECT_EQ(out[3].y, 95);
}

// Every point lies in its own column (x 0, 5, 10, 15), so no column has more than two points and
// nothing is removed.
TEST(PlotDecimationTest, SmallSeriesPassUnchanged) {
    const std::vector<ImVec2> points = {{0, 0}, {5, 3}, {10, 7}, {15, 1}};
    const auto out = Decimate(points, 0.0f, 100.0f);
    ASSERT_EQ(out.size(), points.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].y, points[i].y);
}

// Of -30, -20 and -10 only -10 survives, and of 120, 130 and 140 only 120. These are the
// neighbours the line needs to reach the edges of 0..100.
TEST(PlotDecimationTest, OutsideTheAreaOnlyTheEntryAndExitPointsStay) {
    const std::vector<ImVec2> points = {{-30, 1}, {-20, 99}, {-10, 7}, {5, 3},
                                        {120, 8}, {130, 77}, {140, 2}};
    const auto out = Decimate(points, 0.0f, 100.0f);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].y, 7);  // last point before the area
    EXPECT_EQ(out[1].y, 3);
    EXPECT_EQ(out[2].y, 8);  // first point after it
}

// The NaN and infinite points are skipped, leaving (0, 1) and (30, 4).
TEST(PlotDecimationTest, SkipsNonFinitePoints) {
    const std::vector<ImVec2> points = {{0, 1}, {10, NAN}, {20, INFINITY}, {30, 4}};
    const auto out = Decimate(points, 0.0f, 100.0f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].y, 4);
}

// A slow swing plus a fast wobble gives each one-unit column (1000 points) a distinct minimum and
// maximum. The output must hold at most two points per column and reproduce exactly the per-column
// minimum and maximum of the input.
TEST(PlotDecimationTest, MillionPointsLeaveAtMostTwoPerColumnWithEveryExtreme) {
    const int n = 1000000;
    const float width = 1000.0f;
    std::vector<ImVec2> points(n);
    std::map<int, std::pair<float, float>> extremes;  // column -> (min y, max y)
    for (int i = 0; i < n; ++i) {
        const float x = width * i / n;
        const float y = 500.0f + 400.0f * std::sin(i * 0.001f) + 50.0f * std::sin(i * 1.3f);
        points[i] = ImVec2(x, y);
        // try_emplace seeds a new column with (y, y); an existing column is left as is and widened
        // by the two lines below.
        auto [it, added] = extremes.try_emplace(static_cast<int>(x), y, y);
        it->second.first = std::min(it->second.first, y);
        it->second.second = std::max(it->second.second, y);
    }
    const auto out = Decimate(points, 0.0f, width);
    EXPECT_LE(out.size(), 2u * extremes.size());
    std::map<int, std::pair<float, float>> kept;
    for (const ImVec2& p : out) {
        auto [it, added] = kept.try_emplace(static_cast<int>(p.x), p.y, p.y);
        it->second.first = std::min(it->second.first, p.y);
        it->second.second = std::max(it->second.second, p.y);
    }
    // Equal maps mean every column with input points appears in the output with the same extremes.
    EXPECT_EQ(kept, extremes);
}

// 10,000 points spaced 0.1 apart cover 0..999.9. With 10-unit columns that is 100 columns, so two
// per column allows 200.
TEST(PlotDecimationTest, WiderColumnsShrinkFurther) {
    std::vector<ImVec2> points;
    for (int i = 0; i < 10000; ++i) points.push_back(ImVec2(i * 0.1f, (i * 37) % 101));
    EXPECT_LE(Decimate(points, 0.0f, 1000.0f, 10.0f).size(), 200u);
}

TEST(PlotDecimationTest, ThinToBudgetKeepsEndsAndLimit) {
    std::vector<ImVec2> points;
    // All y are 0 here, so only the x values tell which points were kept.
    for (int i = 0; i < 1001; ++i) points.push_back(ImVec2(static_cast<float>(i), 0));
    // Thinning 1001 points to 11 keeps both ends and spaces the rest evenly, 100 apart, so index 5
    // lands on x 500.
    Plot::ThinToBudget(points, 11);
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points[5].x, 500);
    EXPECT_EQ(points.back().x, 1000);
    // A budget larger than the current size leaves the list as it is.
    Plot::ThinToBudget(points, 20);
    EXPECT_EQ(points.size(), 11u);
}

}  // namespace
