#include "ui/spectrum_plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/globals.h"
#include "draw_inspection.h"
#include "support/work_measures.h"
#include "ui/ui_state.h"
#include "widgets/imgui_harness.h"
#include "widgets/plot.h"

namespace {

const ImVec2 kPlotSize(600, 400);
const ImU32 kBandColor = IM_COL32(128, 128, 128, 64);

Spectrum line(std::vector<float> freqs, std::vector<float> values) { return Spectrum(std::move(freqs), std::move(values)); }

// A headless interface with a plot context; the plot-fit map, the shared limits and the link
// settings start fresh and are restored afterwards.
class SpectrumPlotsTest : public ::testing::Test {
 protected:
  SpectrumPlotsTest() : savedSettings(ProcessingSettings) {
    Plot::CreateContext();
    UI::plotWasFit.clear();
    setShared(0.0, 1.0, 0.0, 1.0);
    ProcessingSettings.linkXAxes = true;
    ProcessingSettings.linkYAxes = true;
  }
  ~SpectrumPlotsTest() override {
    Plot::DestroyContext();
    UI::plotWasFit.clear();
    setShared(0.0, 1.0, 0.0, 1.0);
    ProcessingSettings = savedSettings;
  }

  static void setShared(double x0, double x1, double y0, double y1) {
    UI::xmin = x0;
    UI::xmax = x1;
    UI::ymin = y0;
    UI::ymax = y1;
  }

  // The stored limits of a plot, read in a frame of their own without any link or fit.
  Plot::PlotLimits limitsOf(const char* title) {
    Plot::PlotLimits limits;
    harness.frame([&] {
      if (!Plot::BeginPlot(title, nullptr, nullptr, kPlotSize)) return;
      limits = Plot::GetPlotLimits();
      Plot::EndPlot();
    });
    return limits;
  }

  void draw(const std::string& title, std::vector<UI::PlotSeries> series) {
    harness.frame([&] { UI::drawPlot(title, series, kPlotSize); });
  }

  ImGuiHarness harness;
  Settings savedSettings;
};

TEST_F(SpectrumPlotsTest, FitsOncePerEntryOfThePlotFitMap) {
  ProcessingSettings.linkXAxes = false;
  ProcessingSettings.linkYAxes = false;
  const std::vector<UI::PlotSeries> series{{"Original", line({-250, 100}, {1, 5})}};
  draw("Pre-processing", series);
  EXPECT_TRUE(UI::plotWasFit.at("Pre-processing"));
  Plot::PlotLimits limits = limitsOf("Pre-processing");
  EXPECT_DOUBLE_EQ(limits.X.Min, -250.0);
  EXPECT_DOUBLE_EQ(limits.X.Max, 100.0);
  EXPECT_DOUBLE_EQ(limits.Y.Max, 5.0);

  // New data without emptying the map: the user's view stays.
  const std::vector<UI::PlotSeries> wider{{"Original", line({-500, 500}, {0, 9})}};
  draw("Pre-processing", wider);
  EXPECT_DOUBLE_EQ(limitsOf("Pre-processing").X.Min, -250.0);

  UI::resetPlotsFit();
  EXPECT_TRUE(UI::plotWasFit.empty());
  draw("Pre-processing", wider);
  limits = limitsOf("Pre-processing");
  EXPECT_DOUBLE_EQ(limits.X.Min, -500.0);
  EXPECT_DOUBLE_EQ(limits.Y.Max, 9.0);
}

TEST_F(SpectrumPlotsTest, LinkedAxesFollowTheSettings) {
  const std::vector<UI::PlotSeries> series{{"Original", line({0, 10}, {0, 2})}};
  harness.frame([&] {
    UI::drawPlot("A", series, kPlotSize);
    UI::drawPlot("B", series, kPlotSize);
  });
  EXPECT_DOUBLE_EQ(UI::xmax, 10.0);  // the fit of a linked plot is written into the shared limits
  EXPECT_DOUBLE_EQ(UI::ymax, 2.0);

  // A zoom of one linked plot (which writes the shared limits) moves the other on the next frame.
  setShared(2.0, 3.0, 0.5, 1.5);
  draw("B", series);
  Plot::PlotLimits b = limitsOf("B");
  EXPECT_DOUBLE_EQ(b.X.Min, 2.0);
  EXPECT_DOUBLE_EQ(b.Y.Max, 1.5);

  // Unlinked x: the plot keeps its own x range, the y range still follows.
  ProcessingSettings.linkXAxes = false;
  setShared(4.0, 6.0, 0.0, 0.25);
  draw("B", series);
  b = limitsOf("B");
  EXPECT_DOUBLE_EQ(b.X.Min, 2.0);
  EXPECT_DOUBLE_EQ(b.Y.Max, 0.25);
  EXPECT_DOUBLE_EQ(UI::xmin, 4.0);  // stored limits untouched while unlinked

  ProcessingSettings.linkYAxes = false;
  setShared(4.0, 6.0, 7.0, 8.0);
  draw("B", series);
  EXPECT_DOUBLE_EQ(limitsOf("B").Y.Max, 0.25);
}

TEST_F(SpectrumPlotsTest, EmptyListAndEmptySpectraDrawAWholePlot) {
  draw("Empty", {});
  draw("Empty spectrum", {{"Original", Spectrum()}});
  EXPECT_TRUE(UI::plotWasFit.at("Empty"));
  EXPECT_TRUE(UI::plotWasFit.at("Empty spectrum"));
}

TEST_F(SpectrumPlotsTest, APlotShowsItsTitle) {
  draw("Pre-processing", {{"Original", line({0, 10}, {0, 2})}});
  EXPECT_NE(DrawInspection::drawnText().find("Pre-processing"), std::string::npos) << DrawInspection::drawnText();
}

TEST_F(SpectrumPlotsTest, PeakSeriesNamesAndMarkers) {
  PipelineData data;
  data.originalSpectrum = line({0, 10, 20, 30}, {0, 4, 8, 12});
  data.secondaryCouplings = {{10, 20}, {5, 25}};
  const std::vector<std::string> prefixesWithout{"Peak [1]", "Peak [2]"};
  const std::vector<std::string> prefixesWith{"BCM Peak [1]", "BCM Peak [2]", "Peak CWT [3]"};

  const auto names = [](const std::vector<UI::PlotSeries>& series) {
    std::vector<std::string> out;
    for (const auto& s : series) out.push_back(s.first);
    return out;
  };
  EXPECT_EQ(names(UI::peakSeries(data)), prefixesWithout);
  data.jCouplings = {{12.5f, 17.5f}};
  const std::vector<UI::PlotSeries> series = UI::peakSeries(data);
  ASSERT_EQ(names(series), prefixesWith);

  const Spectrum& cwt = series[2].second;
  EXPECT_EQ(cwt.freqs, (std::vector<float>{12.5f, 12.5f, 17.5f, 17.5f}));
  const std::vector<float> heights = cwt.getAbsValues();
  EXPECT_EQ(heights, (std::vector<float>{5.0f, 0.0f, 0.0f, 7.0f}));
  EXPECT_EQ(UI::peakLabel(12.5f), " JC 12.500");
  EXPECT_EQ(UI::peakLabel(-3.14159f), " JC -3.142");
}

TEST_F(SpectrumPlotsTest, OnlySeriesNamedPeakCarryFrequencyLabels) {
  const Spectrum marker = line({12.5f, 12.5f, 17.5f, 17.5f}, {1, 0, 0, 1});
  // Names of equal glyph count, so only the labels can make the vertex counts differ.
  const auto vertices = [&](const char* name) {
    // A new plot window shows from its second frame on.
    for (int i = 0; i < 2; ++i) draw(std::string("labels ") + name, {{name, marker}});
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  EXPECT_GT(vertices("Peak [1]"), vertices("Xeak [1]"));
  EXPECT_GT(vertices("Peak CWT [3]"), vertices("Xeak CWT [3]"));
  EXPECT_EQ(vertices("BCM Peak [1]"), vertices("BCM Xeak [1]"));
  // A "Peak" series without the marker's four points is drawn without labels.
  draw("short", {{"Peak [1]", line({1, 2}, {1, 1})}});
}

TEST_F(SpectrumPlotsTest, ValuesBeyondTheFrequenciesAreNotReadWhenDrawn) {
  // A weight function far longer than the frequencies it is drawn over: only the drawn points are
  // read, so a frame costs the same however long the list is.
  const auto framesOver = [&](std::size_t values) {
    std::vector<UI::PlotSeries> series;
    series.emplace_back("Weights", line({-1, 0, 1}, std::vector<float>(values, 1.0f)));
    return [&, series = std::move(series)] {
      for (int i = 0; i < 100; ++i) harness.frame([&] { UI::drawPlot("Correction", series, kPlotSize); });
    };
  };
  EXPECT_LT(TestSupport::growthOf(framesOver(100000), framesOver(1000000)), TestSupport::kConstantGrowthBound)
      << "ten times the values";
}

// Hovering a plot whose x axis is fixed to -10..10 Hz by the shared limits.
class TooltipTest : public SpectrumPlotsTest {
 protected:
  TooltipTest() {
    setShared(-10.0, 10.0, 0.0, 10.0);
    UI::plotWasFit["hover"] = true;
    harness.frame([&] {
      Plot::LinkNextPlotLimits(&UI::xmin, &UI::xmax, &UI::ymin, &UI::ymax);
      ASSERT_TRUE(Plot::BeginPlot("hover", nullptr, nullptr, kPlotSize));
      area = ImRect(Plot::GetPlotPos(), ImVec2(Plot::GetPlotPos().x + Plot::GetPlotSize().x,
                                               Plot::GetPlotPos().y + Plot::GetPlotSize().y));
      Plot::EndPlot();
    });
  }

  float pixelX(double x) const { return area.Min.x + static_cast<float>((x + 10.0) / 20.0) * area.GetWidth(); }

  // Hovers the plot at `x` Hz for two frames; returns the text drawn in the last one, without
  // spaces.
  std::string hover(double x, std::vector<UI::PlotSeries> series) {
    // Dear ImGui works with whole-pixel mouse positions.
    mouse = std::floor(pixelX(x));
    harness.mouseAt(ImVec2(mouse, std::floor(area.GetCenter().y)));
    for (int i = 0; i < 2; ++i) harness.frame([&] { UI::drawPlot("hover", series, kPlotSize); });
    return DrawInspection::drawnText();
  }

  DrawInspection::ColorBounds band() const { return DrawInspection::verticesOfColor(kBandColor); }
  float hzToPixels(double hz) const { return static_cast<float>(hz / 20.0) * area.GetWidth(); }

  ImRect area;
  float mouse = 0.0f;  // pixel x of the last hover
};

TEST_F(TooltipTest, SingleFrequencyHoveredShowsPointZeroWithTheNarrowBand) {
  const std::string text = hover(2.99, {{"Original", line({3.0f}, {4.0f})}});
  EXPECT_NE(text.find("Freq:3.00Hz"), std::string::npos) << text;
  EXPECT_NE(text.find("Real:4.00"), std::string::npos);
  EXPECT_NE(text.find("Imag:0.00"), std::string::npos);
  EXPECT_NE(text.find("Abs:4.00"), std::string::npos);
  const DrawInspection::ColorBounds bounds = band();
  ASSERT_EQ(bounds.count, 4);
  EXPECT_NEAR(bounds.box.GetCenter().x, pixelX(3.0), 0.01f);
  EXPECT_NEAR(bounds.box.GetWidth(), hzToPixels(0.75), 0.01f);
  EXPECT_FLOAT_EQ(bounds.box.Min.y, area.Min.y);
  EXPECT_FLOAT_EQ(bounds.box.Max.y, area.Max.y);
}

TEST_F(TooltipTest, BandWidthFollowsTheFrequencyStep) {
  const std::string text = hover(-0.2, {{"Original", line({-1, 0, 1, 2}, {1, 2, 3, 4})}});
  EXPECT_NE(text.find("Freq:0.00Hz"), std::string::npos) << text;
  EXPECT_NEAR(band().box.GetWidth(), hzToPixels(6.0), 0.01f);
  EXPECT_NEAR(band().box.GetCenter().x, pixelX(0.0), 0.01f);
}

TEST_F(TooltipTest, LeftOfTheFirstFrequencyShowsPointZero) {
  const std::string text = hover(-8.0, {{"Original", line({1, 2, 3}, {5, 6, 7})}});
  EXPECT_NE(text.find("Freq:1.00Hz"), std::string::npos) << text;
  EXPECT_NE(text.find("Real:5.00"), std::string::npos);
}

TEST_F(TooltipTest, RightOfTheLastFrequencyCentresTheBandOnTheMouseWithoutText) {
  const std::string text = hover(8.0, {{"Original", line({1, 2, 3}, {5, 6, 7})}});
  EXPECT_EQ(text.find("Freq:"), std::string::npos) << text;
  EXPECT_NEAR(band().box.GetCenter().x, mouse, 0.01f);
  EXPECT_NEAR(band().box.GetWidth(), hzToPixels(6.0), 0.01f);
}

TEST_F(TooltipTest, EmptySpectrumBandFollowsTheMouse) {
  const std::string text = hover(-4.0, {{"Original", Spectrum()}});
  EXPECT_EQ(text.find("Freq:"), std::string::npos) << text;
  EXPECT_NEAR(band().box.GetCenter().x, mouse, 0.01f);
  EXPECT_NEAR(band().box.GetWidth(), hzToPixels(0.75), 0.01f);
}

TEST_F(TooltipTest, OnlyTheFirstSeriesShowsTheTooltip) {
  const Spectrum spectrum = line({1, 2, 3}, {5, 6, 7});
  const std::string text = hover(2.0, {{"Original", spectrum}, {"Convolved", spectrum}});
  EXPECT_NE(text.find("Freq:"), std::string::npos);
  EXPECT_EQ(text.find("Freq:"), text.rfind("Freq:"));
  EXPECT_EQ(band().count, 4);
}

// A spectrum with fewer values than frequencies: only its whole points can be hovered; past them
// the band follows the mouse without text, as right of the last frequency.
TEST_F(TooltipTest, FrequenciesWithoutValuesAreNotShown) {
  Spectrum shortValues = line({1, 2, 3, 4}, {5, 6, 7, 8});
  shortValues.values.resize(2);
  std::string text = hover(1.8, {{"Original", shortValues}});
  EXPECT_NE(text.find("Freq:2.00Hz"), std::string::npos) << text;
  EXPECT_NE(text.find("Real:6.00"), std::string::npos) << text;
  text = hover(3.0, {{"Original", shortValues}});
  EXPECT_EQ(text.find("Freq:"), std::string::npos) << text;
  EXPECT_NEAR(band().box.GetCenter().x, mouse, 0.01f);
}

TEST_F(TooltipTest, NothingWhileTheMouseIsOutsideThePlot) {
  harness.mouseAt(ImVec2(-100, -100));
  harness.frame([&] { UI::drawPlot("hover", {{"Original", line({1, 2}, {1, 1})}}, kPlotSize); });
  EXPECT_EQ(band().count, 0);
}

}  // namespace
