#pragma once

#include <imgui.h>

#include <vector>

// Plain axis and coordinate logic of the plot widget: ranges, the plot-to-pixel transform,
// pan and zoom steps, fitting extents and tick positions. No Dear ImGui state is touched here.
namespace Plot {

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotRange {
    double Min = 0.0;
    double Max = 1.0;
    double Size() const { return Max - Min; }
    bool Contains(double value) const { return value >= Min && value <= Max; }
};

struct PlotLimits {
    PlotRange X;
    PlotRange Y;
};

// Maps plot coordinates onto a pixel rectangle: x grows to the right, y grows upwards.
struct PlotTransform {
    PlotLimits limits;
    ImVec2 pixelMin;  // top-left corner of the plot area
    ImVec2 pixelMax;  // bottom-right corner of the plot area

    ImVec2 ToPixels(double x, double y) const;
    PlotPoint ToPlot(float px, float py) const;
};

// Moves a range by a pixel offset of an axis `pixels` long (positive offset moves the content
// towards larger pixel coordinates, so the range itself moves the other way).
PlotRange PanRange(const PlotRange& range, float pixelDelta, float pixels);

// Zooms a range around the point at `anchor` (0 = Min, 1 = Max), which keeps its value.
// Each positive wheel step shrinks the range by `stepFactor`, each negative step widens it.
PlotRange ZoomRange(const PlotRange& range, double anchor, float wheel, double stepFactor = 1.1);

// Returns `proposed` when it is a usable range (finite, Min below Max), otherwise `current`.
PlotRange ConstrainRange(const PlotRange& proposed, const PlotRange& current);

// Running minimum and maximum of data seen while fitting.
struct Extents {
    double Min = 0.0;
    double Max = 0.0;
    bool valid = false;

    void Add(double value);
    // The range to fit: [Min, Max], widened by 0.5 on each side when the data has no width.
    PlotRange ToRange() const;
};

// Tick positions of a "nice" step (1, 2 or 5 times a power of ten) inside [Min, Max], aiming at
// about `targetCount` ticks. Values within a tiny fraction of the step from zero are exactly 0.
std::vector<double> ComputeTicks(const PlotRange& range, int targetCount);

}  // namespace Plot
