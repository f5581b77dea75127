/*
 * Tests the pure range and coordinate helpers behind the plot, with no Dear ImGui frame.
 * `PlotTransform` maps plot values to pixels and back, with pixel y growing downward. `PanRange`
 * and `ZoomRange` derive new limits from a drag or wheel steps. `ConstrainRange` falls back to the
 * current range for unusable input. `Extents` collects finite data bounds, and `ComputeTicks`
 * picks round tick steps.
 */
#include "widgets/plot_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Plot::PlotRange;

TEST(PlotTransformTest, PixelsAndPlotConvertBothWays) {
    // The pixel rectangle 100..300 by 50..250 shows x -10..10 and y 0..4; y = 4, the maximum, maps
    // to the top edge at pixel 50.
    const Plot::PlotTransform t{{{-10.0, 10.0}, {0.0, 4.0}}, ImVec2(100, 50), ImVec2(300, 250)};
    const ImVec2 topLeft = t.ToPixels(-10.0, 4.0);
    EXPECT_FLOAT_EQ(topLeft.x, 100.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 50.0f);
    const ImVec2 bottomRight = t.ToPixels(10.0, 0.0);
    EXPECT_FLOAT_EQ(bottomRight.x, 300.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, 250.0f);
    // The round trip goes through float pixels, so it matches only to within 1e-4.
    const Plot::PlotPoint p = t.ToPlot(t.ToPixels(2.5, 1.0).x, t.ToPixels(2.5, 1.0).y);
    EXPECT_NEAR(p.x, 2.5, 1e-4);
    EXPECT_NEAR(p.y, 1.0, 1e-4);
}

TEST(PlotRangeTest, PanMovesAgainstTheDrag) {
    // Dragging the content 50 px right on a 100 px axis shows what was half a range to the left.
    const PlotRange moved = Plot::PanRange({0.0, 10.0}, 50.0f, 100.0f);
    EXPECT_DOUBLE_EQ(moved.Min, -5.0);
    EXPECT_DOUBLE_EQ(moved.Max, 5.0);
}

TEST(PlotRangeTest, ZoomKeepsTheAnchorValue) {
    // One wheel step shrinks the span by 1.1, from 10 to about 9.09. The value at fraction 0.25 of
    // the span stays 2.5.
    const PlotRange in = Plot::ZoomRange({0.0, 10.0}, 0.25, 1.0f);
    EXPECT_NEAR(in.Size(), 10.0 / 1.1, 1e-12);
    EXPECT_NEAR(in.Min + 0.25 * in.Size(), 2.5, 1e-12);
    // Two steps the other way widen by 1.1 squared: 10 becomes 12.1 around the centre value 5.
    const PlotRange out = Plot::ZoomRange({0.0, 10.0}, 0.5, -2.0f);
    EXPECT_NEAR(out.Size(), 10.0 * 1.21, 1e-12);
    EXPECT_NEAR(out.Min + 0.5 * out.Size(), 5.0, 1e-12);
}

TEST(PlotRangeTest, ConstrainRejectsUnusableRanges) {
    const PlotRange current{1.0, 2.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rejected inputs are: empty (3, 3); reversed (4, 3); NaN; an infinite end; a span that
    // overflows double (1e308 minus -1e308 exceeds its maximum); and a width of 1e-6 at magnitude
    // 1e9, where doubles are only about 1.2e-7 apart. Each returns current.
    for (const PlotRange& bad : {PlotRange{3.0, 3.0}, PlotRange{4.0, 3.0}, PlotRange{nan, 1.0},
                                 PlotRange{-inf, 0.0}, PlotRange{-1e308, 1e308},
                                 PlotRange{1e9, 1e9 + 1e-6}}) {
        const PlotRange kept = Plot::ConstrainRange(bad, current);
        EXPECT_EQ(kept.Min, current.Min);
        EXPECT_EQ(kept.Max, current.Max);
    }
    // A width of 2e-3 near zero is accepted, so the rejection at 1e9 is not a fixed minimum width.
    const PlotRange good = Plot::ConstrainRange({-1e-3, 1e-3}, current);
    EXPECT_EQ(good.Min, -1e-3);
}

TEST(PlotExtentsTest, FitsDataAndWidensSingleValues) {
    Plot::Extents e;
    EXPECT_FALSE(e.valid);
    // NaN leaves the extents invalid, and the later infinity is ignored as well.
    e.Add(std::nan(""));
    EXPECT_FALSE(e.valid);
    e.Add(3.0);
    // A single value gets half a unit on each side: 3 becomes 2.5..3.5.
    EXPECT_DOUBLE_EQ(e.ToRange().Min, 2.5);
    EXPECT_DOUBLE_EQ(e.ToRange().Max, 3.5);
    e.Add(-1.0);
    e.Add(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(e.ToRange().Min, -1.0);
    EXPECT_DOUBLE_EQ(e.ToRange().Max, 3.0);
}

TEST(PlotTicksTest, NiceStepsInsideTheRange) {
    struct Case {
        PlotRange range;
        int target;
        double first, step;
        size_t count;
    };
    // For example, 0..10 with a target of 5 gives step 2 and six ticks 0..10, and 1000..1010 with
    // a target of 2 gives step 5 and ticks 1000, 1005, 1010. Each tick is compared with first +
    // step * i.
    for (const Case& c : {Case{{0.0, 10.0}, 5, 0.0, 2.0, 6}, Case{{-0.25, 0.25}, 5, -0.2, 0.1, 5},
                          Case{{-250.0, 100.0}, 4, -200.0, 100.0, 4},
                          Case{{1000.0, 1010.0}, 2, 1000.0, 5.0, 3}}) {
        const auto ticks = Plot::ComputeTicks(c.range, c.target);
        ASSERT_EQ(ticks.size(), c.count);
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.first + c.step * i, 1e-9);
        }
    }
    const auto zeroTicks = Plot::ComputeTicks({-0.3, 0.3}, 6);
    // A range symmetric about zero must put a tick exactly on 0.
    EXPECT_NE(std::find(zeroTicks.begin(), zeroTicks.end(), 0.0), zeroTicks.end());
    // A zero-width range yields no ticks.
    EXPECT_TRUE(Plot::ComputeTicks({1.0, 1.0}, 5).empty());
}

}  // namespace
