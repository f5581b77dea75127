/*
 * Drives the plot widget through a headless Dear ImGui harness one frame at a time: the tests set
 * the mouse position, button or wheel between frames, then read limits, plot geometry, hover state
 * and the mouse's plot position between `BeginPlot` and `EndPlot`. The fixture creates the plot
 * context before each test and destroys it after. Most input needs a frame with the mouse already
 * over the plot before the press or wheel takes effect, and fits and interaction results are read
 * one frame later. The cases cover on-demand fitting, shared limits, pan and zoom, axis locks,
 * coordinate conversion, culling, colormaps, data layouts, vertex bounds and time for many items.
 */
#include "widgets/plot.h"

#include "imgui_harness.h"
#include "support/work_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A headless Dear ImGui context with a plot context; frames draw one or more plots.
class PlotTest : public ::testing::Test {
protected:
    // A fresh context per test keeps stored plot limits and colormaps from leaking between tests.
    PlotTest() { Plot::CreateContext(); }
    ~PlotTest() override { Plot::DestroyContext(); }

    // Draws the plot "P" with a line through (0, -2) .. (10, 3) and records its geometry.
    void drawPlot(const std::function<void()>& beforeBegin = [] {}) {
        harness.frame([&] {
            beforeBegin();
            ASSERT_TRUE(Plot::BeginPlot("P", "x", "y", ImVec2(800, 600)));
            Plot::PlotLine("line", xs.data(), ys.data(), static_cast<int>(xs.size()));
            // These readouts refer to the current plot, so they are taken before `EndPlot`.
            limits = Plot::GetPlotLimits();
            plotPos = Plot::GetPlotPos();
            plotSize = Plot::GetPlotSize();
            hovered = Plot::IsPlotHovered();
            mouse = Plot::GetPlotMousePos();
            Plot::EndPlot();
        });
    }
    // Uses the geometry recorded by the latest `drawPlot`.
    ImVec2 center() const { return ImVec2(plotPos.x + plotSize.x / 2, plotPos.y + plotSize.y / 2); }

    ImGuiHarness harness;
    std::vector<float> xs{0, 2.5f, 5, 7.5f, 10};
    std::vector<float> ys{-2, 0, 3, 1, -1};
    // Overwritten by each `drawPlot` with the values of that frame.
    Plot::PlotLimits limits;
    ImVec2 plotPos, plotSize;
    bool hovered = false;
    Plot::PlotPoint mouse;
};

TEST_F(PlotTest, FitsOnDemandOnceThenKeepsLimits) {
    drawPlot();
    // Without a fit request the plot starts at 0..1, whatever the data.
    EXPECT_EQ(limits.X.Min, 0.0);
    EXPECT_EQ(limits.X.Max, 1.0);
    // The fit is requested for this frame and checked in the next one.
    drawPlot([] { Plot::FitNextPlotAxes(true, true); });
    drawPlot();
    EXPECT_DOUBLE_EQ(limits.X.Min, 0.0);
    EXPECT_DOUBLE_EQ(limits.X.Max, 10.0);
    EXPECT_DOUBLE_EQ(limits.Y.Min, -2.0);
    EXPECT_DOUBLE_EQ(limits.Y.Max, 3.0);
    // Changing the data alone must not move the limits.
    ys[2] = 30;
    drawPlot();
    EXPECT_DOUBLE_EQ(limits.Y.Max, 3.0);  // no new fit without a request
    // Fitting only y moves its maximum to the new peak of 30 and leaves x alone.
    drawPlot([] { Plot::FitNextPlotAxes(false, true); });
    drawPlot();
    EXPECT_DOUBLE_EQ(limits.Y.Max, 30.0);
}

TEST_F(PlotTest, LinkedPlotsShareLimitsAndFitWritesThem) {
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    Plot::PlotLimits second;
    const auto frame = [&](bool fit) {
        harness.frame([&] {
            // Plot A links all four limits, while B links only x, so B's y keeps its own default
            // 0..1.
            Plot::LinkNextPlotLimits(&xmin, &xmax, &ymin, &ymax);
            if (fit) Plot::FitNextPlotAxes();
            ASSERT_TRUE(Plot::BeginPlot("A", nullptr, nullptr, ImVec2(600, 300)));
            Plot::PlotLine("a", xs.data(), ys.data(), 5);
            limits = Plot::GetPlotLimits();
            plotPos = Plot::GetPlotPos();
            plotSize = Plot::GetPlotSize();
            Plot::EndPlot();
            Plot::LinkNextPlotLimits(&xmin, &xmax, nullptr, nullptr);
            ASSERT_TRUE(Plot::BeginPlot("B", nullptr, nullptr, ImVec2(600, 300)));
            second = Plot::GetPlotLimits();
            Plot::EndPlot();
        });
    };
    // The fit on A writes straight into the linked doubles during the same frame.
    frame(true);
    EXPECT_DOUBLE_EQ(xmin, 0.0);
    EXPECT_DOUBLE_EQ(xmax, 10.0);
    EXPECT_DOUBLE_EQ(ymax, 3.0);
    EXPECT_DOUBLE_EQ(second.X.Max, 10.0);
    EXPECT_DOUBLE_EQ(second.Y.Max, 1.0);  // y not linked

    // Zooming plot A changes B's x range in the same frame, since B begins after A ends.
    harness.mouseAt(ImVec2(plotPos.x + plotSize.x / 2, plotPos.y + plotSize.y / 2));
    // This frame registers the hover over A before the wheel turn arrives.
    frame(false);
    harness.wheel(1.0f);
    frame(false);
    // One wheel step shrinks A's x span by 1.1, and B reads the same doubles.
    EXPECT_NEAR(xmax - xmin, 10.0 / 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(second.X.Min, xmin);
    EXPECT_DOUBLE_EQ(second.X.Max, xmax);
}

TEST_F(PlotTest, DragPansAndWheelZoomsAroundTheMouse) {
    // After the fit the plot shows x 0..10 and y -2..3.
    drawPlot([] { Plot::FitNextPlotAxes(); });
    const ImVec2 start = center();
    harness.mouseAt(start);
    // The mouse rests over the plot for one frame before the press, then press, move and release
    // each get a frame.
    drawPlot();
    harness.mouseDown(true);
    drawPlot();
    // The content follows the mouse. Moving 100 px left shifts x up by 100 / width * 10, and
    // moving 50 px down shifts y up by 50 / height * 5.
    harness.mouseAt(ImVec2(start.x - 100, start.y + 50));
    drawPlot();
    harness.mouseDown(false);
    drawPlot();
    EXPECT_NEAR(limits.X.Min, 100.0 / plotSize.x * 10.0, 1e-4);
    EXPECT_NEAR(limits.Y.Min, -2.0 + 50.0 / plotSize.y * 5.0, 1e-4);

    const Plot::PlotPoint under = mouse;
    // Two steps shrink the span by 1.1 squared, 1.21. `under`, read before the wheel, must still
    // be under the mouse afterwards.
    harness.wheel(2.0f);
    drawPlot();
    EXPECT_NEAR(limits.X.Max - limits.X.Min, 10.0 / 1.21, 1e-4);
    EXPECT_NEAR(mouse.x, under.x, 1e-3);  // the point under the mouse stays there
    EXPECT_NEAR(mouse.y, under.y, 1e-3);
}

TEST_F(PlotTest, WheelOverThePlotZoomsWithoutScrollingTheWindow) {
    // The window holds more than it shows: a wheel turn the plot leaves unclaimed scrolls it too.
    float scroll = 0.0f;
    const auto frame = [&] {
        harness.frame([&] {
            ASSERT_TRUE(Plot::BeginPlot("W", nullptr, nullptr, ImVec2(800, 600)));
            limits = Plot::GetPlotLimits();
            plotPos = Plot::GetPlotPos();
            plotSize = Plot::GetPlotSize();
            Plot::EndPlot();
            ImGui::Dummy(ImVec2(10, 3000));
            scroll = ImGui::GetScrollY();
        });
    };
    frame();
    harness.mouseAt(center());
    frame();
    harness.wheel(-1.0f);  // towards the user: the window, at its top, could scroll down
    frame();
    // The default x span of 1 widens by one step to 1.1, and the window's scroll stays at 0
    // because the plot took the wheel.
    EXPECT_NEAR(limits.X.Max - limits.X.Min, 1.1, 1e-9);
    EXPECT_EQ(scroll, 0.0f);
}

TEST_F(PlotTest, DoubleClickFits) {
    drawPlot();
    harness.mouseAt(center());
    drawPlot();
    // Two press and release pairs in consecutive frames make a double click; the extra frame after
    // them reads the fitted limits.
    for (bool down : {true, false, true, false}) {
        harness.mouseDown(down);
        drawPlot();
    }
    drawPlot();
    EXPECT_DOUBLE_EQ(limits.X.Max, 10.0);
    EXPECT_DOUBLE_EQ(limits.Y.Min, -2.0);
}

TEST_F(PlotTest, LockedAxisIgnoresWheel) {
    const auto frame = [&] {
        harness.frame([&] {
            // The axis flags after the plot flags lock x. Y has no flags and still zooms: its span
            // of 1 shrinks to 1 / 1.1.
            ASSERT_TRUE(Plot::BeginPlot("L", nullptr, nullptr, ImVec2(600, 300), 0,
                                        Plot::PlotAxisFlags_Lock));
            limits = Plot::GetPlotLimits();
            plotPos = Plot::GetPlotPos();
            plotSize = Plot::GetPlotSize();
            Plot::EndPlot();
        });
    };
    frame();
    harness.mouseAt(center());
    frame();
    harness.wheel(1.0f);
    frame();
    EXPECT_DOUBLE_EQ(limits.X.Max, 1.0);
    EXPECT_NEAR(limits.Y.Max - limits.Y.Min, 1.0 / 1.1, 1e-9);
}

TEST_F(PlotTest, PixelAndPlotCoordinatesAgree) {
    drawPlot([] { Plot::FitNextPlotAxes(); });
    // (5, 5) lies outside the plot, so it must not count as hovered.
    harness.mouseAt(ImVec2(5, 5));
    drawPlot();
    EXPECT_FALSE(hovered);
    // Dear ImGui rounds the mouse position down to whole pixels.
    const ImVec2 target(std::floor(plotPos.x + plotSize.x * 0.25f),
                        std::floor(plotPos.y + plotSize.y * 0.75f));
    harness.mouseAt(target);
    drawPlot();
    EXPECT_TRUE(hovered);
    // Fitted limits are x 0..10 and y -2..3. Pixel y grows downward, so y is 3 minus the fraction
    // down times the 5-unit span.
    EXPECT_NEAR(mouse.x, (target.x - plotPos.x) / plotSize.x * 10.0, 1e-4);
    EXPECT_NEAR(mouse.y, 3.0 - (target.y - plotPos.y) / plotSize.y * 5.0, 1e-4);
    harness.frame([&] {
        ASSERT_TRUE(Plot::BeginPlot("P", "x", "y", ImVec2(800, 600)));
        // (0, 3) is the minimum x and maximum y, which is the top-left corner of the plot area.
        const ImVec2 corner = Plot::PlotToPixels(0.0, 3.0);
        EXPECT_FLOAT_EQ(corner.x, Plot::GetPlotPos().x);
        EXPECT_FLOAT_EQ(corner.y, Plot::GetPlotPos().y);
        const Plot::PlotPoint back = Plot::PixelsToPlot(Plot::PlotToPixels(Plot::PlotPoint{7.0, 0.5}));
        EXPECT_NEAR(back.x, 7.0, 1e-4);
        EXPECT_NEAR(back.y, 0.5, 1e-4);
        EXPECT_NE(Plot::GetPlotDrawList(), nullptr);
        EXPECT_NE(Plot::GetPlotDrawList(), ImGui::GetForegroundDrawList());
        Plot::EndPlot();
    });
}

TEST_F(PlotTest, PlotOutsideTheVisibleAreaDoesNotBegin) {
    // An empty frame comes first, so the window is in place before the plot is placed far below
    // its visible height.
    harness.frame([] {});
    bool begun = true;
    harness.frame([&] {
        ImGui::SetCursorPosY(5000.0f);
        begun = Plot::BeginPlot("hidden", nullptr, nullptr, ImVec2(300, 200));
        // `EndPlot` is paired only with a `BeginPlot` that returned true.
        if (begun) Plot::EndPlot();
    });
    EXPECT_FALSE(begun);
}

TEST_F(PlotTest, LinesTakeColormapColoursInOrder) {
    EXPECT_EQ(Plot::GetColormapCount(), 11);
    const char* names[] = {"Default", "Deep", "Dark",  "Pastel", "Paired", "Viridis",
                           "Plasma",  "Hot",  "Cool", "Pink",   "Jet"};
    const int sizes[] = {10, 10, 9, 9, 12, 11, 11, 11, 11, 11, 11};
    for (int i = 0; i < 11; ++i) {
        int size = 0;
        EXPECT_NE(Plot::GetColormap(i, &size), nullptr);
        EXPECT_EQ(size, sizes[i]);
        EXPECT_STREQ(Plot::GetColormapName(i), names[i]);
    }
    // Indices outside 0..count-1 give nullptr.
    EXPECT_EQ(Plot::GetColormap(11), nullptr);
    EXPECT_EQ(Plot::GetColormapName(-1), nullptr);

    const ImVec4 plotly[] = {{0.39f, 0.43f, 0.98f, 1}, {0.937f, 0.3333f, 0.2313f, 1},
                             {0, 0.8f, 0.5882f, 1}};
    // The added colormap is appended after the 11 built-ins and gets index 11.
    EXPECT_EQ(Plot::AddColormap("Plotly dark", plotly, 3), 11);
    EXPECT_STREQ(Plot::GetColormapName(11), "Plotly dark");
    Plot::SetColormap(11, 1);

    std::vector<ImVec4> colors;
    harness.frame([&] {
        ASSERT_TRUE(Plot::BeginPlot("C"));
        // With three entries, items take colours 0, 1, 2 and then wrap. The repeated label "a"
        // reuses its first colour rather than taking the next one.
        for (const char* name : {"a", "b", "c", "d", "a"}) {
            Plot::PlotLine(name, xs.data(), ys.data(), 5);
            colors.push_back(Plot::GetLastItemColor());
        }
        Plot::EndPlot();
    });
    ASSERT_EQ(colors.size(), 5u);
    EXPECT_FLOAT_EQ(colors[0].x, 0.39f);
    EXPECT_FLOAT_EQ(colors[1].x, 0.937f);
    EXPECT_FLOAT_EQ(colors[2].y, 0.8f);
    EXPECT_FLOAT_EQ(colors[3].x, 0.39f);  // wraps around
    EXPECT_FLOAT_EQ(colors[4].x, 0.39f);  // the same label is the same item

    Plot::SetColormap(11, 5);  // resampled: the middle colour lies between entries 1 and 2
    harness.frame([&] {
        ASSERT_TRUE(Plot::BeginPlot("C"));
        Plot::PlotLine("a", xs.data(), ys.data(), 5);
        Plot::PlotLine("b", xs.data(), ys.data(), 5);
        // "b" is the second of five samples, and its red value is the mean of the first two
        // entries' red values.
        EXPECT_NEAR(Plot::GetLastItemColor().x, (0.39f + 0.937f) / 2, 1e-5);
        Plot::EndPlot();
    });
}

TEST_F(PlotTest, ValuesOverloadAndStridedData) {
    const float interleaved[] = {0, 5, 1, 7, 2, 6};  // x, y pairs
    const float values[] = {4, 8, 6};
    harness.frame([&] {
        Plot::FitNextPlotAxes();
        ASSERT_TRUE(Plot::BeginPlot("S"));
        // A stride of two floats reads x from even slots and y from odd ones, giving (0, 5), (1,
        // 7) and (2, 6).
        Plot::PlotLine("pairs", &interleaved[0], &interleaved[1], 3, 0, 2 * sizeof(float));
        // The values are placed at x = 10 + 2 * i, which is 10, 12 and 14, so together with the
        // pairs the fit spans x 0..14 and y 4..8.
        Plot::PlotLine("values", values, 3, 2.0, 10.0);
        Plot::EndPlot();
    });
    harness.frame([&] {
        ASSERT_TRUE(Plot::BeginPlot("S"));
        limits = Plot::GetPlotLimits();
        Plot::EndPlot();
    });
    EXPECT_DOUBLE_EQ(limits.X.Min, 0.0);
    EXPECT_DOUBLE_EQ(limits.X.Max, 14.0);
    EXPECT_DOUBLE_EQ(limits.Y.Min, 4.0);
    EXPECT_DOUBLE_EQ(limits.Y.Max, 8.0);
}

// Vertices that the plot "V" adds with the given series to the draw list.
int PlotVertices(ImGuiHarness& harness, const std::vector<std::vector<float>>& series) {
    int vertices = 0;
    harness.frame([&] {
        Plot::FitNextPlotAxes();
        ASSERT_TRUE(Plot::BeginPlot("V", nullptr, nullptr, ImVec2(-1, 400)));
        for (size_t k = 0; k < series.size(); ++k) {
            Plot::PlotLine(("s" + std::to_string(k)).c_str(), series[k].data(),
                           static_cast<int>(series[k].size()));
            // One annotation per series adds text vertices that are counted along with the lines.
            Plot::Annotate(1.0, 0.5, ImVec2(-15, -15), ImVec4(1, 0, 0, 1), "%s", "label");
        }
        // Read before `EndPlot`, so it counts only what this plot added.
        vertices = Plot::GetPlotDrawList()->VtxBuffer.Size;
        Plot::EndPlot();
    });
    return vertices;
}

std::vector<float> Noise(int n, float phase) {
    std::vector<float> v(n);
    // The fast term moves about 0.37 rad per sample, so neighbouring samples differ and every
    // column has a real minimum and maximum; the slow term adds drift.
    for (int i = 0; i < n; ++i) v[i] = std::sin(i * 0.37f + phase) + 0.2f * std::sin(i * 0.001f);
    return v;
}

TEST_F(PlotTest, HugeSeriesStayUnderTheDrawIndexLimit) {
    Plot::GetStyle().LineWeight = 1.5f;
    Plot::GetStyle().AntiAliasedLines = true;
    const int small = PlotVertices(harness, {Noise(2000, 0)});
    const int huge = PlotVertices(harness, {Noise(1000000, 0)});
    // The margin is fixed, so the check fails if the vertex count grows with the 1,000,000 points
    // rather than with the plot width.
    EXPECT_LE(huge, small + 2 * 4 * 1600);  // bounded by the width, not the length
    EXPECT_LE(ImGuiHarness::largestDrawList(), 65535);

    std::vector<std::vector<float>> many;
    // Twelve series of 200,000 points on one plot, 2.4 million in total, must still fit in one
    // draw list.
    for (int k = 0; k < 12; ++k) many.push_back(Noise(200000, static_cast<float>(k)));
    PlotVertices(harness, many);
    EXPECT_LE(ImGuiHarness::largestDrawList(), 65535);
}

TEST_F(PlotTest, ManyLinesAreDrawnInTimeInProportionToTheirNumber) {
    // Up to 200 000 two-point lines, as a long list of peak markers gives. Looking each line up
    // among those before it grows with the square of their number (seconds for 200 000); by its
    // identity, in proportion.
    std::vector<std::string> labels;
    // Labels are all distinct, "Peak [1]" onward, so each line is a separate item.
    for (int i = 0; i < 200000; ++i) labels.push_back("Peak [" + std::to_string(i + 1) + "]");
    const auto frameOf = [&](std::size_t lines) {
        // `lines` is captured by value because the returned lambda runs after `frameOf` has
        // returned.
        return [&, lines] {
            harness.frame([&] {
                ASSERT_TRUE(Plot::BeginPlot("M", nullptr, nullptr, ImVec2(800, 600)));
                for (std::size_t i = 0; i < lines; ++i) Plot::PlotLine(labels[i].c_str(), xs.data(), ys.data(), 2);
                Plot::EndPlot();
            });
        };
    };
    // Compares the time for 20,000 lines with the time for 200,000; only the first two points of
    // xs and ys are drawn per line.
    EXPECT_LT(TestSupport::growthOf(frameOf(labels.size() / 10), frameOf(labels.size())),
              TestSupport::kLinearGrowthBound)
        << "ten times the lines";
}

}  // namespace
