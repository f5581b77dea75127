/*
 * Times the second of two identical frames, each drawing three auto-fitted line plots of 10,000,
 * 100,000 and 1,000,000 points, and prints the result in milliseconds. It also checks that
 * `ImGuiHarness::largestDrawList()` stays within 65535.
 */
#include "widgets/plot.h"

#include "imgui_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Not a timed test: prints how long one frame with three large plots takes to build.
TEST(PlotBenchmark, FrameWithThreeLargePlots) {
    ImGuiHarness harness;
    Plot::CreateContext();
    std::vector<std::vector<float>> xs, ys;
    for (int n : {10000, 100000, 1000000}) {
        std::vector<float> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            // x runs from -250 at i = 0 to just under 100 at i = n - 1, so all three series cover
            // the same span at different densities.
            x[i] = -250.0f + 350.0f * i / n;
            // A sine damped by exp(-|x| * 0.01): at x = -250 the amplitude is about e^-2.5,
            // roughly 0.08.
            y[i] = std::sin(i * 0.01f) * std::exp(-std::fabs(x[i]) * 0.01f);
        }
        xs.push_back(std::move(x));
        ys.push_back(std::move(y));
    }
    const auto frame = [&] {
        harness.frame([&] {
            for (size_t k = 0; k < xs.size(); ++k) {
                // A fit is requested before each plot in every frame, so the fitting pass over the
                // data is inside the measured time.
                Plot::FitNextPlotAxes();
                if (Plot::BeginPlot(("plot " + std::to_string(k)).c_str(), nullptr, nullptr,
                                    ImVec2(-1, 300))) {
                    Plot::PlotLine("spectrum", xs[k].data(), ys[k].data(),
                                   static_cast<int>(xs[k].size()));
                    Plot::EndPlot();
                }
            }
        });
    };
    // An untimed first frame runs before the timed one, so the measured frame is the second time
    // each "plot k" is begun.
    frame();
    const auto start = std::chrono::steady_clock::now();
    frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Frame with plots of 10,000, 100,000 and 1,000,000 points: %.2f ms\n", ms);
    EXPECT_LE(ImGuiHarness::largestDrawList(), 65535);
    Plot::DestroyContext();
}

}  // namespace
