#pragma once

// State of the plot widget shared by its source files; not part of its interface.

#include "widgets/plot.h"
#include "widgets/plot_colormaps.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace Plot {

// Debian's Dear ImGui addresses vertices with 16-bit indices.
constexpr int kMaxDrawListVertices = 65535;
// Vertices kept free for what is drawn after the lines (legend, annotations).
constexpr int kDecorationVertices = 6000;
// AddPolyline emits at most four vertices per point.
constexpr int kVerticesPerLinePoint = 4;

// Kept between frames, per plot identity.
struct PlotState {
    PlotLimits limits;
};

struct NextPlotData {
    bool fitX = false;
    bool fitY = false;
    double* linkXMin = nullptr;
    double* linkXMax = nullptr;
    double* linkYMin = nullptr;
    double* linkYMax = nullptr;
};

struct PlotItem {
    ImGuiID id = 0;
    std::string legendLabel;  // empty: no legend entry
    ImVec4 color;
};

// The plot between BeginPlot and EndPlot.
struct CurrentPlot {
    ImGuiID id = 0;
    PlotState* state = nullptr;
    ImDrawList* drawList = nullptr;
    ImRect frame;
    ImRect area;
    PlotFlags flags = 0;
    PlotAxisFlags xFlags = 0;
    PlotAxisFlags yFlags = 0;
    bool hovered = false;
    bool fitX = false;
    bool fitY = false;
    Extents extentsX;
    Extents extentsY;
    NextPlotData links;
    std::vector<PlotItem> items;
    std::unordered_map<ImGuiID, std::size_t> itemIndex;  // the place of each item in `items`

    PlotTransform Transform() const { return {state->limits, area.Min, area.Max}; }
};

struct PlotContext {
    std::unordered_map<ImGuiID, PlotState> plots;
    NextPlotData next;
    bool inPlot = false;
    CurrentPlot current;
    std::vector<Colormap> colormaps = BuiltinColormaps();
    std::vector<ImVec4> activeColors = colormaps.front().colors;
    PlotStyle style;
    ImVec4 lastItemColor;
    std::vector<ImVec2> lineBuffer;  // reused between lines to avoid reallocations
};

// The current context; asserts that there is one.
PlotContext& Context();
// The current plot; asserts that a plot is begun.
CurrentPlot& Current();
// Whether `vertices` more vertices still fit into the plot's draw list.
bool HasRoomFor(const CurrentPlot& plot, int vertices);

}  // namespace Plot
