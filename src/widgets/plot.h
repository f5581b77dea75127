#pragma once

#include "widgets/plot_limits.h"

#include <imgui.h>

// Line plots on Dear ImGui, shaped after ImPlot's interface: a plot is begun with BeginPlot, line
// series are added with PlotLine, and the plot is ended with EndPlot. Each plot keeps its axis
// limits between frames under its title (its Dear ImGui identity). Left-drag pans, the wheel zooms
// around the mouse, a double-click fits the axes to the data. Every plot draws into a draw list of
// its own, and long series are reduced to at most two points per pixel column, so no plot makes a
// draw list exceed what 16-bit draw indices can address.
namespace Plot {

struct PlotContext;

enum PlotFlags_ {
    PlotFlags_None = 0,
    PlotFlags_NoTitle = 1 << 0,   // the title is not drawn
    PlotFlags_NoLegend = 1 << 1,  // the legend is not drawn
};
using PlotFlags = int;

enum PlotAxisFlags_ {
    PlotAxisFlags_None = 0,
    PlotAxisFlags_NoGridLines = 1 << 0,
    PlotAxisFlags_NoTickLabels = 1 << 1,
    PlotAxisFlags_Lock = 1 << 2,  // the user cannot pan or zoom this axis
};
using PlotAxisFlags = int;

struct PlotStyle {
    float LineWeight = 1.0f;        // line thickness in pixels
    bool AntiAliasedLines = false;  // anti-aliased plot lines
};

// Context: one per Dear ImGui context; CreateContext makes the new one current.
PlotContext* CreateContext();
void DestroyContext(PlotContext* context = nullptr);  // nullptr: the current context
PlotContext* GetCurrentContext();
void SetCurrentContext(PlotContext* context);

PlotStyle& GetStyle();

// Settings for the next BeginPlot only.
// Fits the chosen axes of the next plot to its data once.
void FitNextPlotAxes(bool x = true, bool y = true);
// Shares the next plot's limits with these values: the plot starts from them and writes its
// limits back when it ends. A null pair leaves that axis unlinked.
void LinkNextPlotLimits(double* xmin, double* xmax, double* ymin, double* ymax);

// Begins a plot. Returns false when it is not visible; then nothing may be added and EndPlot
// must not be called. Size: pixels; 0 takes the default (400 x 300), negative fills the
// available width or height minus that amount.
bool BeginPlot(const char* title_id, const char* x_label = nullptr, const char* y_label = nullptr,
               const ImVec2& size = ImVec2(-1, 0), PlotFlags flags = PlotFlags_None,
               PlotAxisFlags x_flags = PlotAxisFlags_None,
               PlotAxisFlags y_flags = PlotAxisFlags_None);
void EndPlot();
// Forgets a plot that was begun and not ended because an exception left the frame; Dear ImGui's
// own error recovery ends its window. Does nothing when no plot is begun.
void RecoverFromError();

// Line series. The label is the legend entry and the item's identity; text after "##" is hidden
// and a label starting with "##" has no legend entry. Points are read at
// (offset + i) % count, `stride` bytes apart.
void PlotLine(const char* label_id, const float* xs, const float* ys, int count, int offset = 0,
              int stride = sizeof(float));
// Values at x = x0 + i * xscale.
void PlotLine(const char* label_id, const float* values, int count, double xscale = 1.0,
              double x0 = 0.0, int offset = 0, int stride = sizeof(float));

// Queries and drawing inside the current plot (between BeginPlot and EndPlot).
ImVec2 GetPlotPos();   // top-left corner of the plot area, in pixels
ImVec2 GetPlotSize();  // size of the plot area, in pixels
bool IsPlotHovered();  // the mouse is over the plot area
PlotPoint GetPlotMousePos();
PlotLimits GetPlotLimits();
ImVec2 PlotToPixels(const PlotPoint& point);
ImVec2 PlotToPixels(double x, double y);
PlotPoint PixelsToPlot(const ImVec2& pixels);
PlotPoint PixelsToPlot(float x, float y);
ImDrawList* GetPlotDrawList();
void PushPlotClipRect();  // clips drawing to the plot area
void PopPlotClipRect();
// A text label with a background of `color` at a plot point, moved by `pixel_offset`; a negative
// offset component puts the label on that side of the point.
void Annotate(double x, double y, const ImVec2& pixel_offset, const ImVec4& color,
              const char* fmt, ...) IM_FMTARGS(5);
// Colour of the last line added to the current plot.
ImVec4 GetLastItemColor();

// Colormaps: the built-in set (indices 0 to 10) and those added with AddColormap.
int GetColormapCount();
// Adds a colormap and returns its index.
int AddColormap(const char* name, const ImVec4* colors, int size);
// Makes a colormap current for the next plots; `samples` > 1 resamples it to that many colours.
void SetColormap(int index, int samples = 0);
// The first colour of a colormap and its number of colours (nullptr for an unknown index).
const ImVec4* GetColormap(int index, int* size = nullptr);
const char* GetColormapName(int index);

}  // namespace Plot
